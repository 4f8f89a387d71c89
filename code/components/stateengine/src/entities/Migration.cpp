// Ownership: the one primitive that changes an entity's owner, whole
// trains handed on together, the choice of a new owner among the clients
// that have the entity in scope, a client's takeover request, the per-pass
// ownership work (view matrices, silent owners, seat tables) and what a
// client's drop does to its entities.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/entities/EntityList.h"
#include "stateengine/src/geometry/Relevancy.h"
#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/passes/PoolOrInline.h"
#include "stateengine/src/core/StateSettings.h"
#include "stateengine/src/core/TandemLog.h"

#include "clients/ClientRegistry.h"
#include "core/GameModeFlags.h"
#include "clients/ServerEventComponent.h"
#include "StateBagComponent.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/sync/WireWidth.h"

#include <boost/container/flat_set.hpp>
#include <boost/container/small_vector.hpp>
#include <msgpack.hpp>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace ky
{
namespace
{
constexpr uint64_t kSilentOwnerMs = 10000;
constexpr size_t kMoveCandidates = 5;
constexpr size_t kOwnershipRoom = 65536;
// Entities from which the ownership pass looks at them on the task pool,
// and the share of one task.
constexpr size_t kParallelOwnership = 4096;
constexpr size_t kOwnershipGrain = 512;
// The same for a walk of only the peds and players, whose looks are long.
constexpr size_t kParallelPedLooks = 256;
constexpr size_t kPedLookGrain = 32;
// Trees from which a drop clears its slot's acknowledgements on the task
// pool, and the share of one task.
constexpr size_t kParallelAckClears = 2048;
constexpr size_t kAckClearGrain = 256;
// What the look at an entity leaves to the walk in the list's order: a
// silent owner's hand-over may hand on a whole train and reads the scopes
// and owners the ones before changed; a seat change writes vehicles'
// tables that other peds reach for too.
constexpr uint8_t kSilentOwnerWork = 1;
constexpr uint8_t kSeatsMovedWork = 2;

uint64_t NowMs()
{
	return uint64_t(msec().count());
}

int NetIdOr(const ClientRef& client, int none)
{
	return client ? int(client->GetNetId()) : none;
}

// Reads where the ped sits; true when that is not where the last pass
// noted it (a tree without a ped game state never moves).
bool SeatsMoved(sync::SyncEntityState& ped, sync::CPedGameStateDataNode& seat)
{
	return ped.syncTree->EditPedGameState([&seat](sync::CPedGameStateDataNode& state) { seat = state; }) &&
	       (seat.vehicleId != seat.appliedVehicleId || seat.vehicleSeat != seat.appliedVehicleSeat);
}

uint32_t ReadField(BitBuffer& buffer, int bits)
{
	uint32_t value = 0;
	buffer.ReadBits(value, sync::WireWidth(bits));
	return value;
}

// The inverse of a 4 x 4 matrix of rows, by cofactors; no test for a zero
// determinant.
void Invert(const float (&m)[16], float (&out)[16])
{
	float inv[16];
	inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
	         m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
	inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
	         m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
	inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
	         m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
	inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
	          m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
	inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
	         m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
	inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
	         m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
	inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
	         m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
	inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
	          m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
	inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
	         m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
	inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
	         m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
	inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
	          m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
	inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
	          m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
	inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
	         m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
	inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
	         m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
	inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
	          m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
	inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
	          m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
	float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
	for (int i = 0; i < 16; ++i)
	{
		out[i] = inv[i] / det;
	}
}
}

void relevancy::ComputeViewMatrix(const Vec3& eye, float pitch, float heading, float (&view)[16])
{
	const float w = std::cos(pitch / 2) * std::cos(heading / 2);
	const float x = std::sin(pitch / 2) * std::cos(heading / 2);
	const float y = std::sin(pitch / 2) * std::sin(heading / 2);
	const float z = std::cos(pitch / 2) * std::sin(heading / 2);
	const float world[16] = {
		1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),     0,
		2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),     0,
		2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y), 0,
		eye.x,                   eye.y,                   eye.z,                   1,
	};
	Invert(world, view);
}

void ServerGameState::ReassignEntityInner(uint32_t objectId, const ClientRef& to, OwnerLockHolder held)
{
	sync::SyncEntityRef entity = GetEntityByObjectId(objectId);
	if (!entity || entity->type == game::kServed.playerType)
	{
		return;
	}
	if (!held.owns_lock())
	{
		held = OwnerLockHolder(entity->ownerLock);
	}
	ClientRef old = entity->owner.lock();
	entity->lastMigratedAt = NowMs();
	entity->lastOwner = entity->owner;
	entity->owner = to ? ClientWeakRef(to) : ClientWeakRef();
	std::shared_ptr<StateBag> bag;
	{
		std::shared_lock lock(entity->stateBagLock);
		bag = entity->stateBag;
	}
	if (bag)
	{
		bag->SetOwningPeer(to && to->HasSlotId() ? int(to->GetSlotId()) : -1);
	}
	TraceTandem("%s: obj id %d, old client %d, new client %d\n", "ReassignEntityInner", objectId, NetIdOr(old, -1),
	            NetIdOr(to, -1));
	if (old)
	{
		LockedClientData data = GetClientDataLocked(old);
		data->objectIds.erase(objectId);
	}
	if (to)
	{
		LockedClientData data = GetClientDataLocked(to);
		data->objectIds.insert(objectId);
	}
	const uint32_t key = EntityKey(objectId, entity->uniqifier);
	m_clients->ForAllClients([&](const ClientRef& client) {
		if (!client->HasSlotId() || client->GetSlotId() >= sync::kClientSetBits)
		{
			return;
		}
		{
			std::shared_lock sets(entity->clientSetsLock);
			if (!entity->relevantTo.test(client->GetSlotId()))
			{
				return;
			}
		}
		LockedClientData data = GetClientDataLocked(client);
		auto entry = data->entitiesToSync.find(key);
		if (entry != data->entitiesToSync.end())
		{
			entry->second.isNew.Set(true);
		}
	});
	std::unique_lock lock(objectIdsLock);
	objectIdsStolen.set(objectId);
}

void ServerGameState::ReassignEntity(uint32_t objectId, const ClientRef& to, OwnerLockHolder held)
{
	ReassignEntityInner(objectId, to, std::move(held));
	if (!game::kServed.trainLinkage)
	{
		return;
	}
	sync::SyncEntityRef train = GetTrainEntity(objectId);
	const auto* state = train ? train->syncTree->GetTrainState() : nullptr;
	if (!state)
	{
		return;
	}
	if (state->isEngine)
	{
		ReassignTrainChain(train, objectId, to);
		return;
	}
	const uint32_t engineId = state->engineCarriageId;
	if (engineId != 0 && engineId != objectId)
	{
		ReassignEntityInner(engineId, to);
		if (sync::SyncEntityRef engineCarriage = GetTrainEntity(engineId))
		{
			ReassignTrainChain(engineCarriage, objectId, to);
		}
	}
}

void ServerGameState::ReassignTrainChain(const sync::SyncEntityRef& engineCarriage, uint32_t done, const ClientRef& to)
{
	// A client's links may lead back to a carriage already visited.
	boost::container::flat_set<uint32_t, std::less<>, boost::container::small_vector<uint32_t, 16>> visited;
	visited.insert(engineCarriage->objectId);
	const auto* state = engineCarriage->syncTree->GetTrainState();
	sync::SyncEntityRef carriage = state ? GetTrainEntity(state->nextCarriageId) : sync::SyncEntityRef();
	while (carriage && visited.insert(carriage->objectId).second)
	{
		if (carriage->objectId != done)
		{
			ReassignEntityInner(carriage->objectId, to);
		}
		const auto* links = carriage->syncTree->GetTrainState();
		carriage = links ? GetTrainEntity(links->nextCarriageId) : sync::SyncEntityRef();
	}
}

bool ServerGameState::MoveEntityToCandidate(const sync::SyncEntityRef& entity, const ClientRef& leaving)
{
	// A drop asks this of every entity in the world: one another client
	// owns stays as it is, and its tree is not read (a pickup placement's
	// is, as one at the origin goes whoever owns it).
	ClientRef owner = entity->GetOwner();
	const bool ownedByAnother = leaving && owner && owner.get() != leaving.get();
	if (ownedByAnother && entity->type != game::kServed.pickupPlacementType)
	{
		return true;
	}
	float position[3] = {};
	if (entity->syncTree)
	{
		entity->syncTree->GetPosition(position);
	}
	if (entity->type == game::kServed.pickupPlacementType && position[0] == 0.0f && position[1] == 0.0f)
	{
		return false;
	}
	if (ownedByAnother)
	{
		return true;
	}
	const uint32_t objectId = entity->objectId;
	if (entity->type != game::kServed.playerType)
	{
		sync::ClientSet scope;
		{
			std::shared_lock sets(entity->clientSetsLock);
			scope = entity->relevantTo;
		}
		const relevancy::Vec3 at{position[0], position[1], position[2]};
		const uint32_t slotCount = IsBigMode() ? 2048 : 128;
		using Candidate = std::pair<float, Client*>;
		std::set<Candidate> candidates;
		std::vector<ClientRef> held;
		for (size_t slot = std::min<size_t>(slotCount, sync::kClientSetBits - 1) + 1;
		     slot-- > 0 && candidates.size() < kMoveCandidates;)
		{
			if (!scope.test(slot))
			{
				continue;
			}
			ClientRef client = m_clients->GetClientBySlotId(uint32_t(slot));
			if (!client || (leaving && client.get() == leaving.get()))
			{
				continue;
			}
			float distance = std::numeric_limits<float>::max();
			sync::SyncEntityRef player = GetClientData(client)->GetPlayerEntity();
			auto focus = relevancy::GetPlayerFocusPositions(player.get());
			if (at.x != 0.0f && !focus.empty())
			{
				float dx = at.x - focus[0].x;
				float dy = at.y - focus[0].y;
				float dz = at.z - focus[0].z;
				distance = dx * dx + dy * dy + dz * dz;
			}
			candidates.emplace(distance, client.get());
			held.push_back(std::move(client));
		}
		if (!candidates.empty())
		{
			Client* best = candidates.begin()->second;
			for (const ClientRef& client : held)
			{
				if (client.get() == best)
				{
					TraceTandem("reassigning entity %d from %s to %s\n", objectId,
					            leaving ? leaving->GetName() : std::string(), client->GetName());
					ReassignEntity(objectId, client);
					return true;
				}
			}
		}
	}
	TraceTandem("no candidates for entity %d, assigning as unowned\n", objectId);
	uint32_t scriptHash = 0;
	if (!entity->syncTree || !entity->syncTree->GetScriptHash(scriptHash) || scriptHash == 0 ||
	    entity->creationToken == 0)
	{
		return false;
	}
	ReassignEntity(objectId, {});
	return true;
}

void ServerGameState::ProcessCloneTakeover(const ClientRef& sender, BitBuffer& buffer)
{
	const uint32_t targetNetId = ReadField(buffer, 16);
	const uint32_t objectId = ReadField(buffer, 13);
	sync::SyncEntityRef entity = GetEntityByObjectId(objectId);
	if (!entity)
	{
		return;
	}
	ClientRef target = targetNetId != 0 ? m_clients->GetClientByNetId(targetNetId) : sender;
	if (!target)
	{
		return;
	}
	ClientRef owner = entity->GetOwner();
	if (owner && owner->GetNetId() == target->GetNetId())
	{
		return;
	}
	if (owner && owner.get() != target.get() && owner.get() != sender.get())
	{
		TraceTandem("%s: trying to send object %d from %s to %s, but the sender is %s. Rejecting.\n",
		            "ProcessCloneTakeover", objectId, owner->GetName(), target->GetName(), sender->GetName());
		return;
	}
	TraceTandem("%s: migrating object %d from %s to %s\n", "ProcessCloneTakeover", objectId,
	            owner ? owner->GetName() : std::string("null?"), target->GetName());
	if (entity->syncTree)
	{
		ReassignEntity(objectId, target);
	}
}

uint8_t ServerGameState::LookAtOwnership(sync::SyncEntityState& entity, uint64_t viewMark, uint64_t now,
                                         bool migrateSilent)
{
	sync::SyncTreeBase* tree = entity.syncTree.get();
	if (!tree)
	{
		return 0;
	}
	uint8_t work = 0;
	if (entity.type == game::kServed.playerType)
	{
		ClientRef owner = entity.GetOwner();
		const auto* record = tree->GetPlayerCamera();
		if (owner && record)
		{
			float position[3] = {};
			tree->GetPosition(position);
			const relevancy::PlayerCamera camera = relevancy::ReadCamera(*record);
			const relevancy::Vec3 eye = relevancy::CameraEye(camera, {position[0], position[1], position[2]});
			float view[16];
			relevancy::ComputeViewMatrix(eye, camera.pitch, camera.heading, view);
			LockedClientData data = GetClientDataLocked(owner);
			if (viewMark > data->viewMatrixMark)
			{
				data->viewMatrixMark = viewMark;
				std::copy(std::begin(view), std::end(view), data->viewMatrix);
			}
		}
	}
	// A server-made entity may be stamped after the pass read its clock and
	// before it took the list's lock: a receipt ahead of now is recent.
	else if (migrateSilent && entity.lastReceivedAt + kSilentOwnerMs < now)
	{
		work |= kSilentOwnerWork;
	}
	sync::CPedGameStateDataNode seat;
	if (game::kServed.TracksSeat(entity.type) && SeatsMoved(entity, seat))
	{
		work |= kSeatsMovedWork;
	}
	return work;
}

void ServerGameState::UpdateOwnershipPass()
{
	// Read before the list's lock: an entity that joins the list after the
	// walk last received at this time or later.
	const uint64_t now = NowMs();
	const bool migrateSilent = g_stateSettings.forceMigration || IsBigMode();
	const uint64_t viewMarks = ++m_ownershipPasses << 32;
	if (m_ownershipWork.capacity() < kOwnershipRoom)
	{
		m_ownershipWork.reserve(kOwnershipRoom);
	}
	std::shared_lock listLock(entityListLock);
	// Without a silent owner to look for, only the peds and players have
	// work: a view matrix or a seat. No entity has been silent for long
	// enough while the oldest receipt the last whole walk left is recent.
	const bool findSilent = migrateSilent && now - m_oldestReceipt > kSilentOwnerMs;
	const EntityList& walked = findSilent ? entityList : pedList;
	m_ownershipWork.resize(walked.size());
	std::atomic<uint64_t> oldestReceipt = now;
	// Each entity is looked at on its own; what one entity's hand-over or
	// seats change may change for a later one is left to the walk below.
	auto look = [&](const tbb::blocked_range<size_t>& range) {
		uint64_t oldest = now;
		for (size_t i = range.begin(); i != range.end(); ++i)
		{
			sync::SyncEntityState& entity = *walked[i];
			const uint8_t work = LookAtOwnership(entity, viewMarks | (i + 1), now, findSilent);
			m_ownershipWork[i] = work;
			oldest = std::min(oldest, (work & kSilentOwnerWork) ? now : entity.lastReceivedAt);
		}
		uint64_t seen = oldestReceipt.load(std::memory_order_relaxed);
		while (oldest < seen && !oldestReceipt.compare_exchange_weak(seen, oldest, std::memory_order_relaxed))
		{
		}
	};
	const size_t parallelFrom = findSilent ? kParallelOwnership : kParallelPedLooks;
	RunOnPoolOrInline(walked.size(), findSilent ? kOwnershipGrain : kPedLookGrain, walked.size() >= parallelFrom,
	                  look);
	if (findSilent)
	{
		m_oldestReceipt = oldestReceipt.load(std::memory_order_relaxed);
	}
	for (size_t i = 0; i < walked.size(); ++i)
	{
		const uint8_t work = m_ownershipWork[i];
		if (work == 0)
		{
			continue;
		}
		const sync::SyncEntityRef& entity = walked[i];
		if (work & kSilentOwnerWork)
		{
			if (entity->GetOwner())
			{
				MoveEntityToCandidate(entity, {});
			}
			entity->lastReceivedAt = now;
		}
		if (work & kSeatsMovedWork)
		{
			UpdateSeats(*entity);
		}
	}
}

namespace
{
bool IsSeat(int32_t seat)
{
	return seat >= 0 && seat < 32;
}

// The vehicle's seat table, kept in its tree's game state record, changed
// under the tree's lock.
void EditSeats(const sync::SyncEntityRef& vehicle, const std::function<void(sync::CVehicleGameStateDataNode&)>& edit)
{
	if (vehicle && vehicle->syncTree)
	{
		vehicle->syncTree->EditVehicleGameState(edit);
	}
}
}

void ServerGameState::UpdateSeats(sync::SyncEntityState& ped)
{
	// One tree lock at a time: the ped's to read where it sits, each
	// vehicle's to change its table, then the ped's again to note it.
	sync::CPedGameStateDataNode seat;
	if (!SeatsMoved(ped, seat))
	{
		return;
	}
	const uint16_t pedId = uint16_t(ped.objectId);
	const bool isPlayer = ped.type == game::kServed.playerType;
	if (seat.appliedVehicleId != -1 && IsSeat(seat.appliedVehicleSeat))
	{
		const int32_t old = seat.appliedVehicleSeat;
		EditSeats(GetEntityByObjectId(uint32_t(seat.appliedVehicleId)),
		          [old, pedId](sync::CVehicleGameStateDataNode& seats) {
			          if (seats.occupants[old] == pedId)
			          {
				          seats.occupants[old] = 0;
				          seats.playerOccupantMask &= ~(uint64_t(1) << old);
			          }
		          });
	}
	if (seat.vehicleId != -1 && IsSeat(seat.vehicleSeat))
	{
		const int32_t taken = seat.vehicleSeat;
		EditSeats(GetEntityByObjectId(uint32_t(seat.vehicleId)),
		          [taken, pedId, isPlayer](sync::CVehicleGameStateDataNode& seats) {
			          if (seats.occupants[taken] == 0)
			          {
				          seats.occupants[taken] = pedId;
				          seats.lastOccupants[taken] = pedId;
				          if (isPlayer)
				          {
					          seats.playerOccupantMask |= uint64_t(1) << taken;
				          }
			          }
		          });
	}
	ped.syncTree->EditPedGameState([&seat](sync::CPedGameStateDataNode& state) {
		state.appliedVehicleId = seat.vehicleId;
		state.appliedVehicleSeat = seat.vehicleSeat;
	});
}

void ServerGameState::HandleClientDrop(const ClientRef& client, uint32_t netId, uint32_t slotId)
{
	if (!IsTandem())
	{
		return;
	}
	TraceTandem("client drop - reassigning\n");
	if (IsBigMode())
	{
		ServerEventComponent* events =
		    instance->HasComponent<ServerEventComponent>() ? instance->GetComponent<ServerEventComponent>().GetRef()
		                                                   : nullptr;
		m_clients->ForAllClients([&](const ClientRef& other) {
			LockedClientData data = GetClientDataLocked(other);
			auto found = data->playersToSlots.find(int32_t(netId));
			if (found == data->playersToSlots.end())
			{
				return;
			}
			if (events)
			{
				msgpack::sbuffer payload(8192);
				msgpack::packer packer(payload);
				packer.pack_array(3);
				packer.pack(netId);
				packer.pack(client->GetName());
				packer.pack(found->second);
				events->TriggerClientEvent("onPlayerDropped", payload.data(), payload.size(), other->GetNetId());
			}
			game::ReleasePlayerSlot(data->playerSlotsUsed, found->second);
			data->playersToSlots.erase(found);
		});
	}
	RemoveClientFromWorld(client);

	const bool hasSlot = slotId != 0xFFFFFFFF;
	std::set<uint16_t> removals;
	{
		std::shared_lock listLock(entityListLock);
		for (const sync::SyncEntityRef& entity : entityList)
		{
			if (!entity->syncTree)
			{
				continue;
			}
			ClientRef firstOwner;
			{
				std::shared_lock lock(entity->ownerLock);
				firstOwner = entity->firstOwner.lock();
			}
			if (firstOwner && firstOwner->GetNetId() == netId)
			{
				entity->firstOwnerDropped = true;
			}
			if (hasSlot)
			{
				if (slotId < sync::kClientSetBits)
				{
					std::unique_lock sets(entity->clientSetsLock);
					entity->relevantTo.reset(slotId);
					entity->deletedFor.reset(slotId);
					entity->outOfScopeFor.reset(slotId);
				}
			}
			if (!MoveEntityToCandidate(entity, client))
			{
				uint32_t scriptHash = 0;
				entity->syncTree->GetScriptHash(scriptHash);
				if (scriptHash != 0 && entity->creationToken == 0 && !entity->firstOwnerDropped)
				{
					ReassignEntity(entity->objectId, firstOwner);
				}
				else
				{
					removals.insert(uint16_t(entity->objectId));
				}
			}
		}
	}
	for (uint16_t objectId : removals)
	{
		RemoveClone(client, objectId);
	}
	{
		LockedClientData data = GetClientDataLocked(client);
		std::unique_lock lock(objectIdsLock);
		for (uint32_t id : data->objectIds)
		{
			objectIdsSent.reset(id);
		}
	}
	if (hasSlot && slotId < sync::kClientSetBits)
	{
		// The trees are walked on the task pool: in a crowded world their
		// nodes are more memory than a pass touches, and the next pass
		// waits for the drop. The list's lock keeps every tree alive.
		std::shared_lock listLock(entityListLock);
		std::vector<sync::SyncTreeBase*> trees;
		trees.reserve(entityList.size());
		for (const sync::SyncEntityRef& entity : entityList)
		{
			if (entity->syncTree && !entity->nodeAcksClear.load(std::memory_order_acquire))
			{
				trees.push_back(entity->syncTree.get());
			}
		}
		const sync::NodeVisitor clear = [slotId](sync::NodeBase& node) {
			node.ackedClients.reset(slotId);
			return true;
		};
		RunOnPoolOrInline(trees.size(), kAckClearGrain, trees.size() >= kParallelAckClears,
		                  [&](const tbb::blocked_range<size_t>& range) {
			                  for (size_t i = range.begin(); i != range.end(); ++i)
			                  {
				                  trees[i]->Visit(clear);
			                  }
		                  });
	}
}
}
