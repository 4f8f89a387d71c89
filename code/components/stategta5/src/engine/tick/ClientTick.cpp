// One client's part of a world tick pass, on a task-pool thread: the
// removals the world tick or a deletion queued, a creation for every entity
// newly in scope and a sync for every one that is due, with the client's
// frame state of the pass, sent as its msgPackedClones.
//
// entitiesToSync and pendingRemovals are walked without dataMutex: while the
// per-client calls run, only this call changes their shape. Their flags are
// read and written under it, since another client's call may hand an
// entity over and mark this client's entry new.

#include "ServerGameState.h"
#include "GameTraits.h"
#include "StateSettings.h"
#include "SyncCommands.h"
#include "TandemLog.h"

#include "GameModeFlags.h"
#include "ResourceEventComponent.h"
#include "ServerEventComponent.h"
#include "StateBagComponent.h"
#include "SyncTreeBase.h"

#include <msgpack.hpp>

#include <algorithm>
#include <string>

namespace ky
{
namespace
{
constexpr int32_t kNoPlayerSlot = -1;

std::shared_ptr<StateBag> StateBagOf(sync::SyncEntityState& entity)
{
	std::shared_lock lock(entity.stateBagLock);
	return entity.stateBag;
}

// The frame state a tick fills, copied into the client's ring at its end:
// one per pool thread, which keeps the room the largest scope needed.
FrameState& ScratchFrameState()
{
	static thread_local FrameState scratch{FrameState::allocator_type(std::pmr::new_delete_resource())};
	scratch.entities.clear();
	scratch.deletions.clear();
	return scratch;
}

// The records in a client's scope lie far apart, and the pass reads each
// of them: the walk of the scope asks for them some entries ahead, so that
// their misses overlap instead of coming one after another, and the first
// ones before the walk. The frames sent to the client are in its entries,
// which lie side by side.
constexpr ptrdiff_t kRecordLookAhead = 8;

// The lines of the fields the walk reads, from the first to the last.
// Inlined early: as a call of its own, a function of prefetches alone is
// taken for one without effect and left out.
template<typename Entry>
[[gnu::always_inline]] inline void PrefetchRecord(const Entry& entry)
{
	const sync::SyncEntityState& record = *entry.second.entity;
	__builtin_prefetch(&record.type);
	__builtin_prefetch(&record.hasOwnerCallbacks);
}

template<typename Iterator>
[[gnu::always_inline]] inline void PrefetchAhead(Iterator at, Iterator end)
{
	if (end - at > kRecordLookAhead)
	{
		PrefetchRecord(at[kRecordLookAhead]);
	}
}

template<typename Scope>
[[gnu::always_inline]] inline void PrefetchFirstRecords(const Scope& scope)
{
	const auto end = scope.begin() + std::min<ptrdiff_t>(kRecordLookAhead, ptrdiff_t(scope.size()));
	for (auto at = scope.begin(); at != end; ++at)
	{
		PrefetchRecord(*at);
	}
}

// Whether this client should take the entity over: it has no owner, or its
// owner gave it up for another client. Called with ownerLock held.
bool WantsHandOverTo(sync::SyncEntityState& entity, const Client& client)
{
	if (entity.owner.expired())
	{
		return true;
	}
	if (!entity.wantsReassign)
	{
		return false;
	}
	ClientRef owner = entity.owner.lock();
	return !owner || owner->GetNetId() != client.GetNetId();
}

// Big mode: the game's next free slot, now taken; -1 when all are taken.
int32_t TakePlayerSlot(GameStateClientData& data)
{
	const int32_t slot = game::Traits::FindFreePlayerSlot(data.playerSlotsUsed);
	if (slot < 0)
	{
		return kNoPlayerSlot;
	}
	data.playerSlotsUsed.set(size_t(slot));
	return slot;
}
}

void ServerGameState::SendPlayerScopeEvent(const ClientTickContext& context, const ClientRef& client,
                                           const char* clientEvent, const char* serverEvent, uint32_t playerNetId,
                                           const std::string& playerName, int32_t slot)
{
	const std::string forId = std::to_string(client->GetNetId());
	if (context.serverEvents)
	{
		msgpack::sbuffer payload(8192);
		msgpack::packer packer(payload);
		packer.pack_array(3);
		packer.pack(playerNetId);
		packer.pack(playerName);
		packer.pack(slot);
		context.serverEvents->TriggerClientEvent(clientEvent, payload.data(), payload.size(), forId);
	}
	if (context.resourceEvents)
	{
		msgpack::sbuffer payload(8192);
		msgpack::packer packer(payload);
		packer.pack_array(1);
		packer.pack_map(2);
		packer.pack(std::string("for"));
		packer.pack(forId);
		packer.pack(std::string("player"));
		packer.pack(std::to_string(playerNetId));
		context.resourceEvents->QueueEvent(serverEvent, std::string(payload.data(), payload.size()), "");
	}
}

void ServerGameState::TickClient(const ClientTickContext& context, const ClientRef& client)
{
	if (!client->HasSlotId())
	{
		return;
	}
	const uint32_t slot = client->GetSlotId();
	const bool slotInSets = slot < sync::kClientSetBits;
	const bool noPeer = !links.hasLivePeer(client);
	const bool bigMode = IsBigMode();
	const uint64_t frame = worldFrame.load();
	const uint64_t now = context.now;
	const int32_t style = syncStyle.load();

	GameStateClientData& data = ClientDataOf(client);
	// Their misses overlap with the work before the walk.
	PrefetchFirstRecords(data.entitiesToSync);
	sync::CommandListHolder list = sync::MakeCommandList(frame);
	int32_t bucket;
	{
		std::lock_guard lock(data.dataMutex);
		bucket = data.routingBucket;
	}
	SendArrayUpdatesOfBucket(client, bucket);

	if (m_passFoundDeletion)
	{
		std::lock_guard lock(data.dataMutex);
		for (auto it = data.entitiesToSync.begin(); it != data.entitiesToSync.end();)
		{
			const sync::SyncEntityRef& entity = it->second.entity;
			if (!entity->deleting)
			{
				++it;
				continue;
			}
			TraceTandem("deleting [obj:%d:%d] because it's deleting\n", entity->objectId, entity->uniqifier);
			data.pendingRemovals[it->first] = PendingRemoval{{0, 0}, entity};
			it = data.entitiesToSync.erase(it);
		}
	}

	FrameState& frameState = ScratchFrameState();
	frameState.entities.reserve(data.entitiesToSync.size());
	for (auto& [key, removal] : data.pendingRemovals)
	{
		const uint16_t objectId = uint16_t(key >> 16);
		const uint16_t uniqifier = uint16_t(key & 0xFFFF);
		const bool outOfScope = removal.flags[0] != 0;
		sync::SyncEntityState* entity = removal.entity.get();
		if (entity)
		{
			if (slotInSets)
			{
				std::unique_lock sets(entity->clientSetsLock);
				entity->relevantTo.reset(slot);
				(outOfScope ? entity->outOfScopeFor : entity->deletedFor).set(slot);
			}
			if (outOfScope && entity->GetOwner().get() == client.get())
			{
				uint32_t scriptHash = 0;
				if (entity->syncTree && entity->syncTree->GetScriptHash(scriptHash) && scriptHash != 0 &&
				    entity->creationToken != 0)
				{
					ReassignEntity(objectId, {});
				}
				TraceTandem("marking object %d as stolen from client %d\n", objectId, client->GetNetId());
				std::unique_lock lock(objectIdsLock);
				objectIdsStolen.set(objectId);
			}
			ClientRef owner = entity->GetOwner();
			if (bigMode && entity->type == game::Traits::kPlayerType && owner)
			{
				int32_t playerSlot = kNoPlayerSlot;
				{
					std::lock_guard lock(data.dataMutex);
					auto found = data.playersToSlots.find(int32_t(owner->GetNetId()));
					if (found != data.playersToSlots.end())
					{
						playerSlot = found->second;
						game::ReleasePlayerSlot(data.playerSlotsUsed, playerSlot);
						data.playersToSlots.erase(found);
					}
				}
				if (playerSlot != kNoPlayerSlot)
				{
					SendPlayerScopeEvent(context, client, "onPlayerDropped", "playerLeftScope", owner->GetNetId(),
					                     owner->GetName(), playerSlot);
					auto ownerData = GetClientData(owner);
					std::shared_ptr<StateBag> playerBag;
					{
						std::lock_guard lock(ownerData->dataMutex);
						playerBag = ownerData->playerBag;
					}
					if (playerBag)
					{
						playerBag->RemoveRoutingTarget(int(slot));
					}
				}
			}
		}
		TraceTandem("Tick: deleting object %d@%d for %d\n", objectId, uniqifier, client->GetNetId());
		if (entity)
		{
			if (auto bag = StateBagOf(*entity))
			{
				bag->RemoveRoutingTarget(int(slot));
			}
		}
		const uint16_t flags = uint16_t(removal.flags[0] | removal.flags[1] << 8);
		if (!noPeer)
		{
			sync::QueueRemoval(*list, this, objectId, uniqifier, flags);
		}
		frameState.deletions.push_back(FrameDeletion{flags, key});
	}
	if (style == 0)
	{
		std::lock_guard lock(data.dataMutex);
		data.pendingRemovals.clear();
	}

	for (auto it = data.entitiesToSync.begin(); it != data.entitiesToSync.end();)
	{
		PrefetchAhead(it, data.entitiesToSync.end());
		const uint32_t key = it->first;
		EntitySyncEntry& entry = it->second;
		// The entry keeps the record alive for the pass, so no count of our
		// own is taken on a record that every client in scope shares.
		const sync::SyncEntityRef& entity = entry.entity;
		const uint16_t objectId = uint16_t(key >> 16);

		// Every client in scope asks this of every pass: from the pass's
		// reading of the owner, or with the lock shared for an entity this
		// pass did not collect. Only a hand-over takes the lock exclusive and
		// asks again.
		bool handOver;
		bool ownedHere;
		if (entity->passFrame == frame)
		{
			ownedHere = entity->passOwnerNetId == int64_t(client->GetNetId());
			handOver = entity->passHandOverOpen && !ownedHere;
		}
		else
		{
			std::shared_lock ownerLock(entity->ownerLock);
			handOver = WantsHandOverTo(*entity, *client);
			ownedHere = entity->owner.refers_to(client);
		}
		if (handOver)
		{
			{
				OwnerLockHolder ownerLock(entity->ownerLock);
				if (WantsHandOverTo(*entity, *client))
				{
					entity->wantsReassign = false;
					ReassignEntity(objectId, client, std::move(ownerLock));
				}
			}
			ownedHere = entity->GetOwner().get() == client.get();
		}

		// A hand-over by another client's call may mark the entry new at any
		// time: the mark is taken and cleared in one step, so that none is
		// lost between the two.
		const bool hasCreated = entry.hasCreated;
		bool forced = false;
		bool isNew = false;
		bool due = false;
		auto readSendFlags = [&] {
			if (entity->timestamp <= entity->ownershipTimestamp)
			{
				forced = !entry.isNew.Exchange(true);
				TraceTandem("Oh, is this it? %d <= %d\n", entity->timestamp, entity->ownershipTimestamp);
			}
			// An owner keeps the mark until it sends.
			if (ownedHere && !entry.isNew.Get())
			{
				return;
			}
			isNew = entry.isNew.Exchange(false);
			due = isNew || int64_t(entry.nextSync - now) <= 0;
			if (due && !isNew)
			{
				entry.nextSync = now + entry.syncDelay;
			}
		};
		if (!hasCreated)
		{
			if (bigMode && entity->type == game::Traits::kPlayerType)
			{
				if (ClientRef owner = entity->GetOwner())
				{
					int32_t playerSlot = kNoPlayerSlot;
					bool entered = false;
					{
						std::lock_guard lock(data.dataMutex);
						const int32_t ownerNetId = int32_t(owner->GetNetId());
						auto found = data.playersToSlots.find(ownerNetId);
						if (found == data.playersToSlots.end())
						{
							playerSlot = TakePlayerSlot(data);
							if (playerSlot == kNoPlayerSlot)
							{
								it = data.entitiesToSync.erase(it);
								continue;
							}
							data.playersToSlots[ownerNetId] = playerSlot;
							entered = true;
						}
					}
					if (entered)
					{
						auto ownerData = GetClientData(owner);
						std::shared_ptr<StateBag> playerBag;
						{
							std::lock_guard lock(ownerData->dataMutex);
							playerBag = ownerData->playerBag;
						}
						SendPlayerScopeEvent(context, client, "onPlayerJoining", "playerEnteredScope",
						                     owner->GetNetId(), owner->GetName(), playerSlot);
						if (playerBag)
						{
							playerBag->AddRoutingTarget(int(slot));
						}
					}
				}
			}
			TraceTandem("creating entity %d for client %d\n", objectId, client->GetNetId());
			entry.isNew.Set(true);
			{
				std::lock_guard lock(data.dataMutex);
				data.pendingCreates[key] = frame;
			}
			readSendFlags();
		}
		else
		{
			// Only an owner with a callback waiting asks whether its
			// creation was confirmed: that is a search of a map, and it
			// would be made for every entity a client owns in every pass.
			bool confirmed = false;
			if (ownedHere && entity->hasOwnerCallbacks.load(std::memory_order_acquire))
			{
				std::lock_guard lock(data.dataMutex);
				confirmed = data.pendingCreates.find(key) == data.pendingCreates.end();
			}
			readSendFlags();
			if (confirmed)
			{
				std::unique_lock sets(entity->clientSetsLock);
				for (const auto& callback : entity->ownerCallbacks)
				{
					callback(client);
				}
				entity->ownerCallbacks.clear();
				entity->hasOwnerCallbacks.store(false, std::memory_order_relaxed);
			}
		}

		if (ownedHere && !isNew)
		{
			++it;
			continue;
		}

		// The entry's frames are this client's own.
		uint64_t baseFrame = 0;
		if (isNew && !forced)
		{
			entry.sentFrames.sent = 0;
		}
		else
		{
			baseFrame = entry.sentFrames.sent;
		}
		const uint64_t entityFrame = entity->lastFrameUpdate;

		const FrameEntity recorded{objectId, uint16_t(key & 0xFFFF), hasCreated, baseFrame, entity.get()};
		if (!frameState.entities.empty() && frameState.entities.back().objectId == objectId)
		{
			frameState.entities.back() = recorded;
		}
		else
		{
			frameState.entities.push_back(recorded);
		}

		// Every client in scope asks this of every pass, and most entities
		// have no bag: the pass's reading says so without the lock.
		if (hasCreated && (entity->passFrame != frame || entity->passHasStateBag))
		{
			if (auto bag = StateBagOf(*entity))
			{
				bag->AddRoutingTarget(int(slot));
			}
		}

		if (!due)
		{
			++it;
			continue;
		}
		const bool forcedSend = isNew;
		const uint32_t syncType = hasCreated ? 2 : 1;

		if (!noPeer)
		{
			sync::QueueCreateOrSync(*list, this, entity, entry.sentFrames, syncType, baseFrame, entityFrame, now,
			                        forcedSend);
			if (syncType == 1)
			{
				if (style == 0)
				{
					std::lock_guard lock(data.dataMutex);
					entry.hasCreated = true;
				}
				sync::QueueFollowUpSync(*list, this, entity, now);
			}
		}
		++it;
	}

	{
		std::lock_guard lock(data.dataMutex);
		if (data.firstSavedFrame == 0)
		{
			data.firstSavedFrame = frame;
		}
		else if (data.frameStates.size() >= 2)
		{
			const uint64_t limit = client->GetLastSeen().count() <= 5000 ? FrameStateRing::kHeardWindow
			                                                                : FrameStateRing::kSilentWindow;
			const uint64_t window = std::max<uint64_t>(limit, data.frameStates.size() - 2) - 1;
			while (frame - data.firstSavedFrame >= window)
			{
				data.frameStates.Forget(data.firstSavedFrame);
				++data.firstSavedFrame;
			}
		}
		// A frame that already has its state keeps it.
		data.frameStates.Add(frame, frameState);
	}

	sync::RunCommandList(*list, client);
	TraceTandem("Tick completed for cl %d.\n", client->GetNetId());
}
}
