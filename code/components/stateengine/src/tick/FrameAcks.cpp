// The clients' frame acknowledgements. With automatic resend (sync style
// 1) "gameStateAck" confirms a pass: delta bases move on to it, and the
// client may ask for re-creations. Without it (sync style 0) every pass is
// taken as received and "gameStateNAck" names what was lost: creations and
// removals go out again and delta bases fall back. A client that refers to
// a frame the server has pruned from its history (a client back from a
// stall) is sent what it has in scope afresh; one that refers to a frame
// it was never sent has lost the stream and is dropped.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/tick/FrameStateRing.h"
#include "stateengine/src/core/TandemLog.h"

#include <boost/container/flat_map.hpp>
#include <boost/container/flat_set.hpp>
#include <boost/container/small_vector.hpp>

#include <fmt/printf.h>

#include <algorithm>

namespace ky
{
namespace
{
using FrameMap = boost::container::flat_map<uint16_t, uint64_t, std::less<>,
                                             boost::container::small_vector<std::pair<uint16_t, uint64_t>, 32>>;
using IdSet = boost::container::flat_set<uint16_t, std::less<>, boost::container::small_vector<uint16_t, 32>>;

FrameEntity* FindFrameEntity(FrameState& state, uint16_t objectId)
{
	auto found = std::lower_bound(state.entities.begin(), state.entities.end(), objectId,
	                              [](const FrameEntity& entity, uint16_t id) { return entity.objectId < id; });
	return found != state.entities.end() && found->objectId == objectId ? &*found : nullptr;
}

void LowerFrame(uint64_t& frame, uint64_t bound)
{
	frame = std::min(frame, bound);
}

// The client's frames of the entity, kept while the entity is in its scope;
// null when it is not (an entity that enters the scope again is created
// anew, from frame 0, so what an acknowledgement would write is never read).
SentFrames* SentFramesOf(GameStateClientData& data, const sync::SyncEntityState& entity)
{
	auto entry = data.entitiesToSync.find(EntityKey(entity.objectId, entity.uniqifier));
	return entry != data.entitiesToSync.end() && entry->second.entity.get() == &entity ? &entry->second.sentFrames
	                                                                                    : nullptr;
}

// The removal goes again, in the next pass.
void QueueRemovalAgain(GameStateClientData& data, const FrameDeletion& deletion)
{
	data.pendingRemovals[deletion.key] =
	    PendingRemoval{{uint8_t(deletion.flags & 0xFF), uint8_t(deletion.flags >> 8)}, {}};
}

// What the client holds of its scope is unknown once it lost a frame the
// server pruned: every entity in it goes as a full state, and without
// automatic resend as a creation (but those the client owns, which it made
// or was handed), with the removals of the pruned frames from `firstLost`
// on. Automatic resend repeats creations and removals until they are
// acknowledged, so only the delta bases go.
void SendAfresh(GameStateClientData& data, const ClientRef& client, int32_t style, uint64_t firstLost)
{
	TraceTandem("sending client %d its scope afresh: frames from %d are pruned\n", client->GetNetId(), firstLost);
	for (auto& [key, entry] : data.entitiesToSync)
	{
		entry.sentFrames = {};
		if (style != 0)
		{
			continue;
		}
		bool owned;
		{
			std::shared_lock ownerLock(entry.entity->ownerLock);
			owned = entry.entity->owner.refers_to(client);
		}
		if (!owned)
		{
			entry.hasCreated = false;
			entry.pendingCreate = true;
		}
	}
	if (style == 0)
	{
		data.frameStates.TakePrunedDeletions(
		    firstLost, [&data](const FrameDeletion& deletion) { QueueRemovalAgain(data, deletion); });
	}
}
}

sync::SyncEntityRef ServerGameState::FrameRecord(const FrameEntity& element)
{
	sync::SyncEntityRef entity = GetEntityByObjectId(element.objectId);
	if (!entity || entity.get() != element.record || entity->uniqifier != element.uniqifier)
	{
		return {};
	}
	return entity;
}

void ServerGameState::HandleGameStateAck(const ClientRef& client, net::Buffer& body)
{
	if (syncStyle.load() != 1 || !client->HasSlotId())
	{
		return;
	}
	const uint32_t slot = client->GetSlotId();
	const uint64_t acknowledged = body.Read<uint64_t>();
	FrameMap bases;
	for (uint8_t n = body.Read<uint8_t>(); n > 0; --n)
	{
		uint16_t objectId = body.Read<uint16_t>();
		uint64_t frame = body.Read<uint64_t>();
		bases.emplace(objectId, frame);
	}
	IdSet recreates;
	for (uint8_t n = body.Read<uint8_t>(); n > 0; --n)
	{
		recreates.insert(body.Read<uint16_t>());
	}
	if (slot >= sync::kFrameSlots)
	{
		return;
	}

	LockedClientData data = GetClientDataLocked(client);
	FrameState* held = data->frameStates.Find(acknowledged);
	if (!held)
	{
		// Not pruned: confirmed before, or never sent.
		if (data->frameStates.WasPruned(acknowledged))
		{
			SendAfresh(*data.data, client, 1, acknowledged);
		}
		return;
	}
	FrameState& state = *held;
	for (uint16_t objectId : recreates)
	{
		FrameEntity* element = FindFrameEntity(state, objectId);
		sync::SyncEntityRef entity = element ? FrameRecord(*element) : sync::SyncEntityRef();
		if (!entity)
		{
			continue;
		}
		auto entry = data->entitiesToSync.find(EntityKey(entity->objectId, entity->uniqifier));
		if (entry != data->entitiesToSync.end())
		{
			entry->second.hasCreated = false;
		}
	}
	for (const auto& [objectId, frame] : bases)
	{
		FrameEntity* element = FindFrameEntity(state, objectId);
		sync::SyncEntityRef entity = element ? FrameRecord(*element) : sync::SyncEntityRef();
		if (SentFrames* frames = entity ? SentFramesOf(*data.data, *entity) : nullptr)
		{
			LowerFrame(frames->sent, frame);
			LowerFrame(frames->preSent, frame);
		}
	}
	for (FrameEntity& element : state.entities)
	{
		sync::SyncEntityRef entity = FrameRecord(element);
		if (!entity || !entity->syncTree || bases.contains(element.objectId))
		{
			continue;
		}
		auto entry = data->entitiesToSync.find(EntityKey(entity->objectId, entity->uniqifier));
		if (entry == data->entitiesToSync.end() || !entry->second.hasCreated)
		{
			continue;
		}
		if (slot < sync::kClientSetBits)
		{
			std::shared_lock sets(entity->clientSetsLock);
			if (entity->deletedFor.test(slot))
			{
				continue;
			}
		}
		if (entry->second.entity.get() == entity.get())
		{
			SentFrames& frames = entry->second.sentFrames;
			frames.sent = frames.preSent < acknowledged ? frames.preSent : acknowledged;
		}
	}
	data->frameStates.Forget(acknowledged);
}

void ServerGameState::HandleGameStateNAck(const ClientRef& client, net::Buffer& body)
{
	if (syncStyle.load() != 0 || !client->HasSlotId())
	{
		return;
	}
	const uint8_t flags = body.Read<uint8_t>();
	const uint64_t frame = body.Read<uint64_t>();

	const uint64_t first = (flags & 1) ? body.Read<uint64_t>() : 1;
	const uint64_t last = (flags & 1) ? body.Read<uint64_t>() : 0;
	if (first <= last)
	{
		LockedClientData data = GetClientDataLocked(client);
		FrameStateRing& frames = data->frameStates;
		if (!frames.WasSent(first) || !frames.WasSent(last))
		{
			data.lock.unlock();
			DropClient(client, fmt::sprintf("Timed out after 60 seconds (1, %d)", last - first));
			return;
		}
		// Object id -> the delta base it fell back to.
		boost::container::flat_map<uint16_t, uint64_t> fellBack;
		uint64_t heldInRange = 0;
		// Only the frames held are walked: the range may span every frame
		// the client was ever sent.
		frames.ForEachAfter(first - 1, [&](uint64_t lost, FrameState& found) {
			if (lost > last)
			{
				return;
			}
			++heldInRange;
			for (const FrameEntity& element : found.entities)
			{
				sync::SyncEntityRef entity = FrameRecord(element);
				if (!entity)
				{
					continue;
				}
				const uint32_t key = EntityKey(element.objectId, entity->uniqifier);
				if (!element.hadCreated)
				{
					auto entry = data->entitiesToSync.find(key);
					if (entry != data->entitiesToSync.end())
					{
						entry->second.hasCreated = false;
						entry->second.pendingCreate = true;
					}
				}
				else if (SentFrames* sent = SentFramesOf(*data.data, *entity))
				{
					LowerFrame(sent->sent, element.baseFrame);
					auto [base, inserted] = fellBack.try_emplace(element.objectId, sent->sent);
					if (!inserted)
					{
						LowerFrame(base->second, sent->sent);
					}
				}
			}
			for (const FrameDeletion& deletion : found.deletions)
			{
				QueueRemovalAgain(*data.data, deletion);
			}
		});
		if (!fellBack.empty())
		{
			frames.ForEachAfter(last, [&fellBack](uint64_t, FrameState& later) {
				for (FrameEntity& element : later.entities)
				{
					auto base = fellBack.find(element.objectId);
					if (base != fellBack.end())
					{
						element.baseFrame = base->second;
					}
				}
			});
		}
		if (heldInRange < last - first + 1)
		{
			SendAfresh(*data.data, client, 0, first);
		}
	}

	LockedClientData data = GetClientDataLocked(client);
	FrameState* found = data->frameStates.Find(frame);
	if (!found && data->frameStates.WasSent(frame))
	{
		// Its lists name entities of a state the server no longer has.
		SendAfresh(*data.data, client, 0, frame);
		return;
	}
	if (!found)
	{
		data.lock.unlock();
		DropClient(client, "Timed out after 60 seconds (2)");
		return;
	}
	FrameState& state = *found;
	if (flags & 2)
	{
		for (uint8_t n = body.Read<uint8_t>(); n > 0; --n)
		{
			uint16_t objectId = body.Read<uint16_t>();
			uint64_t base = (flags & 8) ? body.Read<uint64_t>() : 0;
			FrameEntity* element = FindFrameEntity(state, objectId);
			sync::SyncEntityRef entity = element ? FrameRecord(*element) : sync::SyncEntityRef();
			if (SentFrames* frames = entity ? SentFramesOf(*data.data, *entity) : nullptr)
			{
				LowerFrame(frames->sent, base);
			}
		}
	}
	if (flags & 4)
	{
		for (uint8_t n = body.Read<uint8_t>(); n > 0; --n)
		{
			uint16_t objectId = body.Read<uint16_t>();
			TraceTandem("attempt recreate of id %d for client %d\n", objectId, client->GetNetId());
			FrameEntity* element = FindFrameEntity(state, objectId);
			sync::SyncEntityRef entity = element ? FrameRecord(*element) : sync::SyncEntityRef();
			if (!entity)
			{
				continue;
			}
			auto entry = data->entitiesToSync.find(EntityKey(objectId, entity->uniqifier));
			if (entry != data->entitiesToSync.end())
			{
				TraceTandem("recreating id %d for client %d\n", objectId, client->GetNetId());
				entry->second.hasCreated = false;
				entry->second.pendingCreate = true;
			}
		}
	}
}
}
