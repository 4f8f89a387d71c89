// One client's part of a world tick pass, on a task-pool thread, in the
// stages of ClientTick: the removals the world tick or a deletion queued, a
// creation for every entity newly in scope and a sync for every one that is
// due, with the client's frame state of the pass, sent as its
// msgPackedClones.
//
// entitiesToSync and pendingRemovals are walked without dataMutex: while the
// per-client calls run, only this call changes their shape. Their flags are
// read and written under it, since another client's call may hand an
// entity over and mark this client's entry new.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/tick/FrameStateRing.h"
#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/core/StateSettings.h"
#include "stateengine/src/tick/SyncCommands.h"
#include "stateengine/src/core/TandemLog.h"

#include "core/GameModeFlags.h"
#include "ResourceEventComponent.h"
#include "clients/ServerEventComponent.h"
#include "StateBagComponent.h"
#include "stateengine/src/sync/SyncTreeBase.h"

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
	const int32_t slot = game::kServed.findFreePlayerSlot(data.playerSlotsUsed);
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
	if (context.serverEvents)
	{
		msgpack::sbuffer payload(8192);
		msgpack::packer packer(payload);
		packer.pack_array(3);
		packer.pack(playerNetId);
		packer.pack(playerName);
		packer.pack(slot);
		context.serverEvents->TriggerClientEvent(clientEvent, payload.data(), payload.size(), client->GetNetId());
	}
	if (context.resourceEvents)
	{
		msgpack::sbuffer payload(8192);
		msgpack::packer packer(payload);
		packer.pack_array(1);
		packer.pack_map(2);
		packer.pack(std::string("for"));
		packer.pack(std::to_string(client->GetNetId()));
		packer.pack(std::string("player"));
		packer.pack(std::to_string(playerNetId));
		context.resourceEvents->QueueEvent(serverEvent, std::string(payload.data(), payload.size()), "");
	}
}

// What the stages of one client's tick share, read once at its start.
struct ServerGameState::ClientTick
{
	ClientTick(ServerGameState& engine, const ClientTickContext& context, const ClientRef& client,
	           GameStateClientData& data);

	// The stages, in the order they run.
	void SendArrayUpdates();
	// The entities in scope that are being deleted become removals.
	void SetAsideDeletingEntities();
	void SendRemovals();
	// Every entity in scope is created, synced or left as it stands.
	void SyncScope();
	void KeepFrameState();
	void Send();

private:
	using Scope = decltype(GameStateClientData::entitiesToSync);
	// What an entry's turn decided of its sends.
	struct SendFlags
	{
		// A send the owner's change asked for, which keeps the frames sent.
		bool forced = false;
		bool isNew = false;
		bool due = false;
	};

	void SendRemoval(uint32_t key, const PendingRemoval& removal);
	void LeaveClientSets(sync::SyncEntityState& entity, bool outOfScope);
	void MarkStolen(sync::SyncEntityState& entity, uint16_t objectId);
	void LeavePlayerScope(const ClientRef& owner);

	// An entry's turn; false when it left the scope, and `at` names the
	// entry after it. It runs for every entity in every client's scope on
	// every pass: the stages every turn takes are inlined into the walk,
	// those of a creation or a player's entry are calls.
	[[gnu::always_inline]] inline bool SyncEntry(Scope::iterator& at);
	[[gnu::always_inline]] inline bool OwnsAfterHandOver(const sync::SyncEntityRef& entity, uint16_t objectId);
	[[gnu::always_inline]] inline SendFlags ReadSendFlags(EntitySyncEntry& entry, bool ownedHere) const;
	// Big mode: false when no player slot is free, and the entry is erased.
	bool EnterPlayerScope(sync::SyncEntityState& entity, Scope::iterator& at);
	void MarkCreation(EntitySyncEntry& entry, uint32_t key, uint16_t objectId);
	[[gnu::always_inline]] inline bool CreationConfirmed(const sync::SyncEntityState& entity, uint32_t key);
	void RunOwnerCallbacks(sync::SyncEntityState& entity);
	[[gnu::always_inline]] inline uint64_t BaseFrame(EntitySyncEntry& entry, const SendFlags& flags) const;
	[[gnu::always_inline]] inline void RecordInFrame(const FrameEntity& recorded);
	[[gnu::always_inline]] inline void RouteStateBag(sync::SyncEntityState& entity);
	[[gnu::always_inline]] inline void QueueSend(EntitySyncEntry& entry, bool hasCreated, uint64_t baseFrame,
	                                             uint64_t entityFrame, bool isNew);

	ServerGameState& engine;
	const ClientTickContext& context;
	const ClientRef& client;
	const uint32_t slot;
	const bool slotInSets;
	const bool noPeer;
	const bool bigMode;
	const uint64_t frame;
	const uint64_t now;
	const int32_t style;
	GameStateClientData& data;
	sync::CommandListHolder list;
	FrameState& frameState;
};

ServerGameState::ClientTick::ClientTick(ServerGameState& engine, const ClientTickContext& context,
                                        const ClientRef& client, GameStateClientData& data)
    : engine(engine), context(context), client(client), slot(client->GetSlotId()),
      slotInSets(slot < sync::kClientSetBits), noPeer(!engine.links.hasLivePeer(client)), bigMode(IsBigMode()),
      frame(engine.worldFrame.load()), now(context.now), style(engine.syncStyle.load()), data(data),
      list(sync::MakeCommandList(frame)), frameState(ScratchFrameState())
{
}

void ServerGameState::TickClient(const ClientTickContext& context, const ClientRef& client)
{
	if (!client->HasSlotId())
	{
		return;
	}
	GameStateClientData& data = ClientDataOf(client);
	// Their misses overlap with the work before the walk.
	PrefetchFirstRecords(data.entitiesToSync);
	ClientTick tick(*this, context, client, data);
	tick.SendArrayUpdates();
	tick.SetAsideDeletingEntities();
	tick.SendRemovals();
	tick.SyncScope();
	tick.KeepFrameState();
	tick.Send();
}

void ServerGameState::ClientTick::SendArrayUpdates()
{
	int32_t bucket;
	{
		std::lock_guard lock(data.dataMutex);
		bucket = data.routingBucket;
	}
	engine.SendArrayUpdatesOfBucket(client, bucket);
}

void ServerGameState::ClientTick::SetAsideDeletingEntities()
{
	if (!engine.m_passFoundDeletion)
	{
		return;
	}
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

void ServerGameState::ClientTick::SendRemovals()
{
	for (const auto& [key, removal] : data.pendingRemovals)
	{
		SendRemoval(key, removal);
	}
	if (style == 0)
	{
		std::lock_guard lock(data.dataMutex);
		data.pendingRemovals.clear();
	}
}

void ServerGameState::ClientTick::SendRemoval(uint32_t key, const PendingRemoval& removal)
{
	const uint16_t objectId = uint16_t(key >> 16);
	const uint16_t uniqifier = uint16_t(key & 0xFFFF);
	const bool outOfScope = removal.flags[0] != 0;
	sync::SyncEntityState* entity = removal.entity.get();
	if (entity)
	{
		LeaveClientSets(*entity, outOfScope);
		if (outOfScope && entity->GetOwner().get() == client.get())
		{
			MarkStolen(*entity, objectId);
		}
		if (bigMode && entity->type == game::kServed.playerType)
		{
			if (ClientRef owner = entity->GetOwner())
			{
				LeavePlayerScope(owner);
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
		sync::QueueRemoval(*list, &engine, objectId, uniqifier, flags);
	}
	frameState.deletions.push_back(FrameDeletion{flags, key});
}

void ServerGameState::ClientTick::LeaveClientSets(sync::SyncEntityState& entity, bool outOfScope)
{
	if (!slotInSets)
	{
		return;
	}
	std::unique_lock sets(entity.clientSetsLock);
	entity.relevantTo.reset(slot);
	(outOfScope ? entity.outOfScopeFor : entity.deletedFor).set(slot);
}

// The client let an entity it owns leave its scope: a script's entity goes to
// no one, and the id is marked as taken from the client.
void ServerGameState::ClientTick::MarkStolen(sync::SyncEntityState& entity, uint16_t objectId)
{
	uint32_t scriptHash = 0;
	if (entity.syncTree && entity.syncTree->GetScriptHash(scriptHash) && scriptHash != 0 && entity.creationToken != 0)
	{
		engine.ReassignEntity(objectId, {});
	}
	TraceTandem("marking object %d as stolen from client %d\n", objectId, client->GetNetId());
	std::unique_lock lock(engine.objectIdsLock);
	engine.objectIdsStolen.set(objectId);
}

// Big mode: the owner's player gives back the slot it held in this client's
// scope, and its bag stops reaching the client.
void ServerGameState::ClientTick::LeavePlayerScope(const ClientRef& owner)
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
	if (playerSlot == kNoPlayerSlot)
	{
		return;
	}
	engine.SendPlayerScopeEvent(context, client, "onPlayerDropped", "playerLeftScope", owner->GetNetId(),
	                            owner->GetName(), playerSlot);
	auto ownerData = engine.GetClientData(owner);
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

void ServerGameState::ClientTick::SyncScope()
{
	frameState.entities.reserve(data.entitiesToSync.size());
	for (auto it = data.entitiesToSync.begin(); it != data.entitiesToSync.end();)
	{
		PrefetchAhead(it, data.entitiesToSync.end());
		if (SyncEntry(it))
		{
			++it;
		}
	}
}

bool ServerGameState::ClientTick::SyncEntry(Scope::iterator& at)
{
	const uint32_t key = at->first;
	EntitySyncEntry& entry = at->second;
	// The entry keeps the record alive for the pass, so no count of our own
	// is taken on a record that every client in scope shares.
	const sync::SyncEntityRef& entity = entry.entity;
	const uint16_t objectId = uint16_t(key >> 16);
	const bool ownedHere = OwnsAfterHandOver(entity, objectId);

	const bool hasCreated = entry.hasCreated;
	SendFlags flags;
	if (!hasCreated)
	{
		if (bigMode && entity->type == game::kServed.playerType && !EnterPlayerScope(*entity, at))
		{
			return false;
		}
		MarkCreation(entry, key, objectId);
		flags = ReadSendFlags(entry, ownedHere);
	}
	else
	{
		const bool confirmed = ownedHere && CreationConfirmed(*entity, key);
		flags = ReadSendFlags(entry, ownedHere);
		if (confirmed)
		{
			RunOwnerCallbacks(*entity);
		}
	}
	if (ownedHere && !flags.isNew)
	{
		return true;
	}

	const uint64_t baseFrame = BaseFrame(entry, flags);
	const uint64_t entityFrame = entity->lastFrameUpdate;
	RecordInFrame(FrameEntity{objectId, uint16_t(key & 0xFFFF), hasCreated, baseFrame, entity.get()});
	if (hasCreated)
	{
		RouteStateBag(*entity);
	}
	if (flags.due)
	{
		QueueSend(entry, hasCreated, baseFrame, entityFrame, flags.isNew);
	}
	return true;
}

// Whether the client owns the entity, once it took over one handed to it.
// Every client in scope asks this of every pass: from the pass's reading of
// the owner, or with the lock shared for an entity this pass did not
// collect. Only a hand-over takes the lock exclusive and asks again.
bool ServerGameState::ClientTick::OwnsAfterHandOver(const sync::SyncEntityRef& entity, uint16_t objectId)
{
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
	if (!handOver)
	{
		return ownedHere;
	}
	{
		OwnerLockHolder ownerLock(entity->ownerLock);
		if (WantsHandOverTo(*entity, *client))
		{
			entity->wantsReassign = false;
			engine.ReassignEntity(objectId, client, std::move(ownerLock));
		}
	}
	return entity->GetOwner().get() == client.get();
}

// A hand-over by another client's call may mark the entry new at any time:
// the mark is taken and cleared in one step, so that none is lost between
// the two.
ServerGameState::ClientTick::SendFlags ServerGameState::ClientTick::ReadSendFlags(EntitySyncEntry& entry,
                                                                                  bool ownedHere) const
{
	SendFlags flags;
	const sync::SyncEntityState& entity = *entry.entity;
	if (entity.timestamp <= entity.ownershipTimestamp)
	{
		flags.forced = !entry.isNew.Exchange(true);
		TraceTandem("Oh, is this it? %d <= %d\n", entity.timestamp, entity.ownershipTimestamp);
	}
	// An owner keeps the mark until it sends.
	if (ownedHere && !entry.isNew.Get())
	{
		return flags;
	}
	flags.isNew = entry.isNew.Exchange(false);
	flags.due = flags.isNew || int64_t(entry.nextSync - now) <= 0;
	if (flags.due && !flags.isNew)
	{
		entry.nextSync = now + entry.syncDelay;
	}
	return flags;
}

bool ServerGameState::ClientTick::EnterPlayerScope(sync::SyncEntityState& entity, Scope::iterator& at)
{
	ClientRef owner = entity.GetOwner();
	if (!owner)
	{
		return true;
	}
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
				at = data.entitiesToSync.erase(at);
				return false;
			}
			data.playersToSlots[ownerNetId] = playerSlot;
			entered = true;
		}
	}
	if (!entered)
	{
		return true;
	}
	auto ownerData = engine.GetClientData(owner);
	std::shared_ptr<StateBag> playerBag;
	{
		std::lock_guard lock(ownerData->dataMutex);
		playerBag = ownerData->playerBag;
	}
	engine.SendPlayerScopeEvent(context, client, "onPlayerJoining", "playerEnteredScope", owner->GetNetId(),
	                            owner->GetName(), playerSlot);
	if (playerBag)
	{
		playerBag->AddRoutingTarget(int(slot));
	}
	return true;
}

// The entity is to be created for the client, and its creation waits for the
// client's acknowledgement.
void ServerGameState::ClientTick::MarkCreation(EntitySyncEntry& entry, uint32_t key, uint16_t objectId)
{
	TraceTandem("creating entity %d for client %d\n", objectId, client->GetNetId());
	entry.isNew.Set(true);
	std::lock_guard lock(data.dataMutex);
	data.pendingCreates[key] = frame;
}

// Only an owner with a callback waiting asks whether its creation was
// confirmed: that is a search of a map, and it would be made for every entity
// a client owns in every pass.
bool ServerGameState::ClientTick::CreationConfirmed(const sync::SyncEntityState& entity, uint32_t key)
{
	if (!entity.hasOwnerCallbacks.load(std::memory_order_acquire))
	{
		return false;
	}
	std::lock_guard lock(data.dataMutex);
	return data.pendingCreates.find(key) == data.pendingCreates.end();
}

void ServerGameState::ClientTick::RunOwnerCallbacks(sync::SyncEntityState& entity)
{
	std::unique_lock sets(entity.clientSetsLock);
	for (const auto& callback : entity.ownerCallbacks)
	{
		callback(client);
	}
	entity.ownerCallbacks.clear();
	entity.hasOwnerCallbacks.store(false, std::memory_order_relaxed);
}

// The frame the entity's sends build on: a new creation starts from none.
// The entry's frames are this client's own.
uint64_t ServerGameState::ClientTick::BaseFrame(EntitySyncEntry& entry, const SendFlags& flags) const
{
	if (flags.isNew && !flags.forced)
	{
		entry.sentFrames.sent = 0;
		return 0;
	}
	return entry.sentFrames.sent;
}

void ServerGameState::ClientTick::RecordInFrame(const FrameEntity& recorded)
{
	if (!frameState.entities.empty() && frameState.entities.back().objectId == recorded.objectId)
	{
		frameState.entities.back() = recorded;
	}
	else
	{
		frameState.entities.push_back(recorded);
	}
}

// Every client in scope asks this of every pass, and most entities have no
// bag: the pass's reading says so without the lock.
void ServerGameState::ClientTick::RouteStateBag(sync::SyncEntityState& entity)
{
	if (entity.passFrame == frame && !entity.passHasStateBag)
	{
		return;
	}
	if (auto bag = StateBagOf(entity))
	{
		bag->AddRoutingTarget(int(slot));
	}
}

void ServerGameState::ClientTick::QueueSend(EntitySyncEntry& entry, bool hasCreated, uint64_t baseFrame,
                                            uint64_t entityFrame, bool isNew)
{
	if (noPeer)
	{
		return;
	}
	const uint32_t syncType = hasCreated ? 2 : 1;
	sync::QueueCreateOrSync(*list, &engine, entry.entity, entry.sentFrames, syncType, baseFrame, entityFrame, now,
	                        isNew);
	if (syncType == 1)
	{
		if (style == 0)
		{
			std::lock_guard lock(data.dataMutex);
			entry.hasCreated = true;
		}
		sync::QueueFollowUpSync(*list, &engine, entry.entity, now);
	}
}

// The frame state joins the client's ring, which forgets the frames older
// than its window: a short one for a client that is heard from. The last
// sighting is a reading of the server clock, as the pass time is. The ring
// then keeps within its bytes, which a silent client's frames would pass
// long before its window ends.
void ServerGameState::ClientTick::KeepFrameState()
{
	std::lock_guard lock(data.dataMutex);
	FrameStateRing& frames = data.frameStates;
	if (data.firstSavedFrame == 0)
	{
		data.firstSavedFrame = frame;
	}
	else if (frames.size() >= 2)
	{
		const uint64_t limit = FrameStateRing::WindowFor(int64_t(now) - client->GetLastSeen().count());
		const uint64_t window = std::max<uint64_t>(limit, frames.size() - 2) - 1;
		while (frame - data.firstSavedFrame >= window)
		{
			frames.Prune(data.firstSavedFrame);
			++data.firstSavedFrame;
		}
		frames.ShrinkToHeld();
	}
	frames.FitWithin(size_t(std::max(g_stateSettings.frameHistoryBytes, 0)), frame, frameState.entities.size(),
	                 frameState.deletions.size());
	// A frame that already has its state keeps it.
	frames.Add(frame, frameState);
}

void ServerGameState::ClientTick::Send()
{
	sync::RunCommandList(*list, client);
	TraceTandem("Tick completed for cl %d.\n", client->GetNetId());
}
}
