// The world tick: on every third (or sixth) sync tick the world grid and
// ownership do their per-pass work, the collection finalizes what must go
// and gathers the rest as relevancy candidates, a rotating handful of
// clients get their scope decided, and every client's sync tick runs on
// the task pool.

#include "ServerGameState.h"
#include "GameTraits.h"
#include "PoolOrInline.h"
#include "StateSettings.h"
#include "TandemLog.h"

#include "ClientRegistry.h"
#include "GameModeFlags.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "ServerEventComponent.h"
#include "SyncTreeBase.h"

#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <boost/container/small_vector.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace ky
{
namespace
{
constexpr size_t kCandidateRoom = 65536;
constexpr size_t kClientListRoom = 2049;
// Entities from which the collection is spread over the task pool, and the
// share of one task.
constexpr size_t kParallelCollection = 4096;
constexpr size_t kCollectGrain = 512;
// How far ahead of its walk a pool thread fetches list nodes, records and
// trees, and the bytes at a record's start that the collection reads: up to
// the count of relevantTo.
constexpr size_t kCollectNodeAhead = 32;
constexpr size_t kCollectRecordAhead = 16;
constexpr size_t kCollectTreeAhead = 8;
constexpr size_t kCollectPositionAhead = 4;
constexpr size_t kCollectRecordBytes = 192;
// Candidate-client pairs from which the relevancy walks are spread over the
// task pool: a shorter stage loses more waiting for the threads (on a busy
// machine, for one that is not running) than it gains. A pair that is far
// from the client costs a few nanoseconds, so the 16 clients of a legacy
// pass over 8,192 entities gain from it.
constexpr size_t kParallelRelevancyPairs = 65536;
// The focus positions the walk's first test holds in place: a player's own
// and its camera's.
constexpr size_t kQuickFocus = 2;

bool UseAccurateSends(ServerInstanceBase* instance)
{
	// Made once: a sync tick allocates nothing for the look-up.
	static const std::string name = "sv_useAccurateSends";
	auto context = instance->GetComponent<console::Context>();
	auto entry = context.GetRef() ? context->GetVariableManager()->FindEntryRaw(name) : nullptr;
	return !entry || entry->GetValueString() == "true";
}

int32_t SlotCount()
{
	return IsBigMode() ? 2048 : 128;
}

uint32_t ScriptHashOf(const sync::SyncEntityState& entity)
{
	uint32_t hash = 0;
	if (entity.syncTree)
	{
		entity.syncTree->GetScriptHash(hash);
	}
	return hash;
}

// Adds the time since the last lap to a stage of the clock, when there is
// one.
class StageLaps
{
public:
	explicit StageLaps(ServerGameState::PassStageClock* clock) : m_clock(clock), m_last(Now()) {}

	void Lap(uint64_t ServerGameState::PassStageClock::* stage)
	{
		if (m_clock)
		{
			const uint64_t now = Now();
			m_clock->*stage += now - m_last;
			m_last = now;
		}
	}

private:
	static uint64_t Now()
	{
		return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
		                    std::chrono::steady_clock::now().time_since_epoch())
		                    .count());
	}

	ServerGameState::PassStageClock* m_clock;
	uint64_t m_last;
};

relevancy::Vec3 PositionOf(const sync::SyncEntityState& entity)
{
	float position[3] = {};
	if (entity.syncTree)
	{
		entity.syncTree->GetPosition(position);
	}
	return {position[0], position[1], position[2]};
}

// The world grid cell of a position (x * 256 + y), -1 outside the grid.
int32_t GridCellOf(const relevancy::Vec3& position)
{
	const int32_t cellX = relevancy::GridCell(position.x, relevancy::kConstants.gridOrigin);
	const int32_t cellY = relevancy::GridCell(position.y, relevancy::kConstants.gridOrigin);
	const int32_t size = relevancy::kConstants.gridSize;
	if (cellX >= size || cellY >= size)
	{
		return -1;
	}
	return cellX * size + cellY;
}

// Moves the added entries (keys in none of the sequence's) into the sequence,
// which stays in key order; the added ones are left moved from.
template<typename Sequence, typename Added>
void MergeAdded(Sequence& sequence, Added& added)
{
	if (added.empty())
	{
		return;
	}
	std::sort(added.begin(), added.end(), [](const auto& left, const auto& right) { return left.first < right.first; });
	size_t from = sequence.size();
	size_t next = added.size();
	sequence.resize(from + next);
	// From the back: each slot is free by the time it is written.
	for (size_t to = sequence.size(); next > 0;)
	{
		if (from > 0 && sequence[from - 1].first > added[next - 1].first)
		{
			sequence[--to] = std::move(sequence[--from]);
		}
		else
		{
			sequence[--to] = std::move(added[--next]);
		}
	}
}

// Whether the position in the grid cell is within the radius (2D) of one of
// the focus positions, or in a cell the client owns (cellOwners may be
// null). Inline in the walk, which asks it for every candidate of every
// client it serves.
inline bool WithinReach(const relevancy::Vec3* focus, size_t focusCount, float radius, const uint16_t* cellOwners,
                        uint32_t netId, const relevancy::Vec3& position, int32_t gridCell)
{
	for (size_t i = 0; i < focusCount; ++i)
	{
		const float dx = position.x - focus[i].x;
		const float dy = position.y - focus[i].y;
		if (dx * dx + dy * dy < radius)
		{
			return true;
		}
	}
	return gridCell >= 0 && cellOwners && cellOwners[gridCell] == netId;
}

// Whether the client's player sees the position in the grid cell.
inline bool IsInRange(const RelevancyContext& context, float distanceCullingRadius, const relevancy::Vec3& position,
                      int32_t gridCell)
{
	if (!context.playerEntity)
	{
		return false;
	}
	const float radius = distanceCullingRadius != 0.0f ? distanceCullingRadius : context.cullingRadius;
	return WithinReach(context.focus.data(), context.focus.size(), radius,
	                   context.grid ? context.grid->owners : nullptr, context.netId, position, gridCell);
}
}

void ServerGameState::Tick()
{
	++m_passCounter;
	const bool accurate = UseAccurateSends(instance);
	if (m_passCounter % (accurate ? 3 : 6) != 1)
	{
		return;
	}
	const StateSettings& settings = g_stateSettings;
	syncStyle = settings.automaticResend ? 1 : 0;

	StageLaps laps(stageClock);
	// The ticks of the pass before, which read these bytes, have all ended.
	for (PassBytes& bytes : passOutputBytes)
	{
		bytes.Reset();
	}
	// One list of the clients for the whole pass: each walk of the registry
	// takes and gives back a count on every client, on this thread alone.
	boost::container::small_vector<ClientRef, kClientListRoom> clients;
	m_clients->CopyClients(clients);
	const std::span<const ClientRef> passClients(clients.data(), clients.size());
	UpdateWorldGrids(passClients);
	laps.Lap(&PassStageClock::grid);
	UpdateOwnershipPass();
	laps.Lap(&PassStageClock::ownership);

	ClientTickContext context;
	if (instance->HasComponent<ServerEventComponent>())
	{
		context.serverEvents = instance->GetComponent<ServerEventComponent>().GetRef();
	}
	if (m_resources)
	{
		context.resourceEvents = m_resources->GetComponent<ResourceEventManagerComponent>().GetRef();
	}

	CollectEntities(passClients);
	laps.Lap(&PassStageClock::collection);

	if (m_slotCursor < 0)
	{
		m_slotCursor = SlotCount();
	}
	int clientsServed = (accurate ? 16 : 32) / (IsBigMode() ? 2 : 1);
	const int32_t passStart = m_slotCursor;
	boost::container::small_vector<ClientRef, 32> served;
	for (int i = 0; i < clientsServed; ++i)
	{
		ClientRef client = NextRelevancyClient(passStart);
		if (!client)
		{
			break;
		}
		served.push_back(std::move(client));
	}
	const uint64_t firstRound = m_relevancyRound + 1;
	m_relevancyRound += served.size();
	auto serve = [&](const tbb::blocked_range<size_t>& range) {
		for (size_t i = range.begin(); i != range.end(); ++i)
		{
			UpdateRelevancyFor(served[i], firstRound + i);
		}
	};
	RunOnPoolOrInline(served.size(), 1, m_candidates.size() * served.size() >= kParallelRelevancyPairs, serve);
	laps.Lap(&PassStageClock::relevancy);

	context.now = uint64_t(msec().count());
	{
		std::shared_lock arrays(arrayHandlerSetsLock);
		tbb::parallel_for(
		    tbb::blocked_range<size_t>(0, clients.size(), 1),
		    [&](const tbb::blocked_range<size_t>& range) {
			    for (size_t i = range.begin(); i != range.end(); ++i)
			    {
				    TickClient(context, clients[i]);
			    }
		    },
		    tbb::auto_partitioner());
	}
	laps.Lap(&PassStageClock::clients);

	++worldFrame;
}

// No other thread changes the owner reference, wantsReassign or the client
// sets while the collection runs: their writers are svSync's own messages
// and the stages of the pass after this one. So they are read without the
// entity's locks, and the owner's net id comes from the pass's table rather
// than from a count taken on the client that many entities share.
void ServerGameState::CollectEntity(const sync::SyncEntityRef& entity, uint64_t frame, RelevancyCandidate& candidate,
                                    CollectedEntity& out)
{
	out.finalizeReason = nullptr;
	out.deleting = entity->deleting;
	candidate.entity = nullptr;
	entity->frameIndex = frame;
	const int64_t ownerNetId = m_ownerNetIds.Of(entity->owner);
	entity->passOwnerNetId = ownerNetId;
	entity->passHandOverOpen = ownerNetId < 0 || entity->wantsReassign;
	// The ticks that find a bag take stateBagLock to reach it.
	entity->passHasStateBag = entity->hasStateBag.load(std::memory_order_acquire);
	entity->passFrame = frame;
	if (!entity->syncTree)
	{
		return;
	}
	const bool ownedPlayer = entity->type == game::Traits::kPlayerType && ownerNetId >= 0;
	if (entity->relevantTo.none())
	{
		const uint32_t scriptHash = ScriptHashOf(*entity);
		if (entity->deleting)
		{
			out.finalizeReason = "Requested deletion";
		}
		else if (scriptHash != 0 && entity->creationToken == 0)
		{
			out.finalizeReason = entity->firstOwnerDropped ? "First owner dropped" : nullptr;
		}
		else if (scriptHash == 0 && !ownedPlayer)
		{
			out.finalizeReason = "Regular entity GC";
		}
		if (out.finalizeReason)
		{
			return;
		}
	}
	candidate.position = PositionOf(*entity);
	candidate.gridCell = GridCellOf(candidate.position);
	if (IsTandemLogOn())
	{
		// Counting the set's bits is a walk of its own, made only for the log.
		TraceTandem("found relevant entity %d for %d clients with position (%f, %f, %f)\n", entity->objectId,
		            int(entity->relevantTo.count()), candidate.position.x, candidate.position.y,
		            candidate.position.z);
	}
	candidate.playerOccupied = false;
	if (relevancy::IsVehicleType(entity->type))
	{
		const auto* occupancy = entity->syncTree->GetVehicleGameState();
		candidate.playerOccupied = occupancy && occupancy->playerOccupantMask != 0;
	}
	candidate.ownerNetId = ownerNetId;
	candidate.key = EntityKey(entity->objectId, entity->uniqifier);
	candidate.type = entity->type;
	candidate.routingBucket = entity->routingBucket;
	candidate.distanceCullingRadius = entity->distanceCullingRadius;
	candidate.deleting = entity->deleting;
	candidate.passedFilter = entity->passedFilter;
	candidate.hasSynced = entity->hasSynced;
	candidate.entity = &entity;
}

void ServerGameState::CollectEntities(std::span<const ClientRef> clients)
{
	if (m_candidates.capacity() < kCandidateRoom)
	{
		m_candidates.reserve(kCandidateRoom);
		m_collected.reserve(kCandidateRoom);
	}
	// Finalization posts script events, which may run at once where there
	// is no game server loop: it happens after the walk, once no lock of the
	// walk is held.
	boost::container::small_vector<std::pair<sync::SyncEntityRef, const char*>, 64> finalize;
	{
		std::unique_lock listLock(entityListLock);
		const uint64_t frame = worldFrame.load();
		m_ownerNetIds.Fill(clients);
		// Each entity is looked at on its own (its own record and tree): a
		// long list is spread over the task pool, and each entity writes its
		// candidate in its place of the list. One the walk does not keep
		// stays there without an entity, which the relevancy walks pass over:
		// closing up the list would be one more walk of it on this thread
		// alone. So would looking for what to finalize, which the entities
		// that have none do not ask for.
		const size_t count = entityList.size();
		m_collected.resize(count);
		m_candidates.resize(count);
		std::atomic<bool> setAside{false};
		auto collect = [&](const tbb::blocked_range<size_t>& range) {
			bool anySetAside = false;
			for (size_t i = range.begin(); i != range.end(); ++i)
			{
				PrefetchCollection(i, range.end());
				CollectedEntity& collected = m_collected[i];
				CollectEntity(entityList[i], frame, m_candidates[i], collected);
				anySetAside = anySetAside || collected.deleting || collected.finalizeReason;
			}
			if (anySetAside)
			{
				setAside.store(true, std::memory_order_relaxed);
			}
		};
		RunOnPoolOrInline(count, kCollectGrain, count >= kParallelCollection, collect);
		m_passFoundDeletion = false;
		const bool anySetAside = setAside.load(std::memory_order_relaxed);
		for (size_t i = 0; anySetAside && i < count; ++i)
		{
			const CollectedEntity& collected = m_collected[i];
			m_passFoundDeletion = m_passFoundDeletion || collected.deleting;
			if (collected.finalizeReason)
			{
				finalize.emplace_back(entityList[i], collected.finalizeReason);
			}
		}
	}
	for (const auto& [entity, reason] : finalize)
	{
		FinalizeClone({}, entity, uint16_t(entity->objectId), reason);
	}
}

// Each entity's collection waits on its list node, its record's lines, its
// tree and the tree's position records, each reached only through the one
// before: the node is fetched far enough ahead that its record pointer can
// be read when the record's turn to be fetched comes, and so on. Inlined
// early: as a call of its own, a function of prefetches alone is taken for
// one without effect and left out.
[[gnu::always_inline]] inline void ServerGameState::PrefetchCollection(size_t at, size_t end) const
{
	if (at + kCollectNodeAhead < end)
	{
		__builtin_prefetch(&entityList[at + kCollectNodeAhead]);
	}
	if (at + kCollectRecordAhead < end)
	{
		const auto* start = reinterpret_cast<const char*>(entityList[at + kCollectRecordAhead].get());
		for (size_t offset = 0; offset < kCollectRecordBytes; offset += 64)
		{
			__builtin_prefetch(start + offset);
		}
	}
	if (at + kCollectTreeAhead < end)
	{
		__builtin_prefetch(entityList[at + kCollectTreeAhead]->syncTree.get());
	}
	if (at + kCollectPositionAhead < end)
	{
		if (sync::SyncTreeBase* tree = entityList[at + kCollectPositionAhead]->syncTree.get())
		{
			tree->PrefetchPosition();
		}
	}
}

ClientRef ServerGameState::NextRelevancyClient(int32_t passStart)
{
	const int32_t slotCount = SlotCount();
	for (;;)
	{
		ClientRef client = m_clients->GetClientBySlotId(uint32_t(std::min(m_slotCursor, slotCount)));
		m_slotCursor = m_slotCursor - 1 < 0 ? slotCount : m_slotCursor - 1;
		if (client)
		{
			return client;
		}
		if (m_slotCursor == passStart)
		{
			return {};
		}
	}
}

void ServerGameState::UpdateRelevancyFor(const ClientRef& client, uint64_t round)
{
	const StateSettings& settings = g_stateSettings;
	const bool bigMode = IsBigMode();
	RelevancyContext context;
	context.data = GetClientData(client);
	GameStateClientData& data = *context.data;
	{
		std::shared_lock lock(data.playerEntityLock);
		context.playerEntity = data.playerEntity.lock();
	}
	if (context.playerEntity)
	{
		context.focus = relevancy::GetPlayerFocusPositions(context.playerEntity.get());
	}
	context.netId = client->GetNetId();
	const uint32_t slot = client->GetSlotId();
	const bool slotInSets = slot < sync::kClientSetBits;

	// The client's scope is changed in place, under its dataMutex for the
	// whole walk; within it the walk takes only entity locks and the id
	// table's. The grids change only on svSync, as this walk runs.
	std::lock_guard dataLock(data.dataMutex);
	context.routingBucket = data.routingBucket;
	context.cullingRadius =
	    data.cullingRadius != 0.0f ? data.cullingRadius : relevancy::kConstants.defaultCullingRadius;
	const float (&viewMatrix)[16] = data.viewMatrix;
	{
		std::shared_lock lock(worldGridsLock);
		auto grid = worldGrids.find(context.routingBucket);
		context.grid = grid != worldGrids.end() ? grid->second.get() : nullptr;
	}
	auto& entries = data.entitiesToSync;
	// The object ids in the client's scope: most candidates are in no
	// scope of the client, and a bit says so without a search of the scope.
	static thread_local ObjectIdSet scopeIds;
	scopeIds.reset();
	for (const auto& entry : entries)
	{
		scopeIds.set(entry.first >> 16);
	}
	// The entries the walk adds, merged into the scope at its end: each one
	// put in the middle of the flat map at once would move all after it.
	using Scope = std::remove_reference_t<decltype(entries)>;
	static thread_local std::vector<Scope::value_type> added;
	added.clear();
	auto findEntry = [&](uint32_t key) -> EntitySyncEntry* {
		if (auto found = entries.find(key); found != entries.end())
		{
			return &found->second;
		}
		// Only an object id that two records of the walk share leads here.
		for (auto& entry : added)
		{
			if (entry.first == key)
			{
				return &entry.second;
			}
		}
		return nullptr;
	};
	// A first test for the many candidates far from the client, with what it
	// reads of the client in locals: one that is not the client's, not in its
	// scope, not deleting, not of a kind that other rules make relevant and
	// not in its range is one the full test below skips as well.
	const int64_t netId = int64_t(context.netId);
	const bool quickTest = settings.distanceCulling && context.focus.size() <= kQuickFocus;
	relevancy::Vec3 focus[kQuickFocus];
	const size_t focusCount = quickTest ? context.focus.size() : 0;
	std::copy_n(context.focus.begin(), focusCount, focus);
	const float clientRadius = context.cullingRadius;
	const uint16_t* cellOwners = context.grid ? context.grid->owners : nullptr;
	auto isFar = [&](const RelevancyCandidate& candidate) {
		if (candidate.ownerNetId == netId || candidate.deleting || candidate.playerOccupied ||
		    candidate.type == game::Traits::kPlayerType ||
		    (game::Traits::kTrainLinkage && candidate.type == game::Traits::kTrainType) ||
		    scopeIds.test(candidate.key >> 16))
		{
			return false;
		}
		if (!context.playerEntity)
		{
			return true;
		}
		const float radius = candidate.distanceCullingRadius != 0.0f ? candidate.distanceCullingRadius : clientRadius;
		return !WithinReach(focus, focusCount, radius, cellOwners, context.netId, candidate.position,
		                    candidate.gridCell);
	};
	for (const RelevancyCandidate& candidate : m_candidates)
	{
		if (!candidate.entity || (quickTest && isFar(candidate)))
		{
			continue;
		}
		const bool isOwner = candidate.ownerNetId == int64_t(context.netId);
		const bool isPlayer = candidate.type == game::Traits::kPlayerType;
		bool relevant = !settings.distanceCulling;
		bool special = false;
		if (isOwner && isPlayer)
		{
			relevant = true;
		}
		else
		{
			if (!relevant)
			{
				relevant = IsInRange(context, candidate.distanceCullingRadius, candidate.position, candidate.gridCell);
			}
			if (!relevant)
			{
				if (isPlayer)
				{
					special = true;
					relevant = !bigMode;
				}
				else if (candidate.playerOccupied)
				{
					special = true;
					relevant = !settings.distanceCullVehicles && !bigMode;
				}
				if (game::Traits::kTrainLinkage && !relevant && candidate.type == game::Traits::kTrainType)
				{
					relevant = IsTrainRelevant(context, **candidate.entity);
				}
			}
		}
		if (!candidate.passedFilter)
		{
			relevant = relevant && isOwner;
		}
		const bool sameBucket = candidate.routingBucket == context.routingBucket;
		if (!sameBucket && candidate.entity->get() != context.playerEntity.get())
		{
			relevant = false;
		}

		// Most candidates are far from most clients: one that is not this
		// client's, not relevant to it, not in its scope and not being
		// deleted changes nothing, and its record is not touched.
		const bool mayBeInScope = scopeIds.test(candidate.key >> 16);
		if (!isOwner && !relevant && !mayBeInScope && !candidate.deleting)
		{
			continue;
		}
		EntitySyncEntry* previous = mayBeInScope ? findEntry(candidate.key) : nullptr;
		if (!isOwner && !relevant && !previous && !candidate.deleting)
		{
			continue;
		}
		const sync::SyncEntityRef& listed = *candidate.entity;
		sync::SyncEntityState& entity = *listed;
		// No stage that runs with the walks writes deletedFor (the per-client
		// ticks after them and svSync's messages do): it is read unlocked, as
		// the walks of other clients write their bits of the other sets.
		if (slotInSets && entity.deletedFor.test(slot))
		{
			continue;
		}
		if (isOwner)
		{
			entity.wantsReassign = !relevant;
			entity.passHandOverOpen = !relevant;
			if (!relevant && (!candidate.hasSynced || (ScriptHashOf(entity) != 0 && entity.creationToken == 0)))
			{
				relevant = sameBucket;
			}
		}

		const uint32_t key = candidate.key;
		if (candidate.deleting)
		{
			if (isOwner)
			{
				relevant = true;
			}
			else if (previous && previous->hasCreated)
			{
				relevant = true;
			}
			else
			{
				relevant = false;
				if (slotInSets)
				{
					std::unique_lock sets(entity.clientSetsLock);
					entity.relevantTo.reset(slot);
				}
			}
		}

		relevancy::SyncDelayFacts facts;
		facts.relevant = relevant;
		facts.radiusFrequency = settings.radiusFrequency;
		facts.special = special;
		facts.hasTree = true;
		facts.hasPlayer = bool(context.playerEntity);
		if (facts.hasPlayer)
		{
			facts.nearestFocus = relevancy::NearestFocusDistance(candidate.position, context.focus);
		}
		if (relevant && facts.radiusFrequency && !special)
		{
			facts.inFrustum = relevancy::IsInViewFrustum(candidate.position, relevancy::FrustumRadius(candidate.type),
			                                             viewMatrix);
		}
		const uint64_t delay = relevancy::SyncDelay(facts);

		if (previous)
		{
			EntitySyncEntry& was = *previous;
			if (relevant)
			{
				was.nextSync = was.nextSync - was.syncDelay + delay;
				was.syncDelay = delay;
				if (was.entity != listed)
				{
					// Another record under the same key: the frames sent were
					// of the one before.
					was.entity = listed;
					was.sentFrames = {};
				}
				was.pendingCreate = false;
				was.keptInRound = round;
			}
			else if (was.hasCreated || was.pendingCreate)
			{
				TraceTandem("destroying entity %d:%d for client %d due to scope exit\n", entity.objectId,
				            entity.uniqifier, context.netId);
				data.pendingRemovals[key] = PendingRemoval{{1, 0}, listed};
			}
		}
		else if (relevant)
		{
			if (slotInSets)
			{
				std::unique_lock sets(entity.clientSetsLock);
				entity.relevantTo.set(slot);
				entity.outOfScopeFor.reset(slot);
			}
			added.emplace_back(key, EntitySyncEntry{0, delay, listed, true, false, false, round, {}});
			scopeIds.set(key >> 16);
		}
	}
	// What this round did not keep (out of scope, or gone from the world)
	// leaves the client's scope, and what it added joins it in key order.
	Scope::sequence_type sequence = entries.extract_sequence();
	sequence.erase(std::remove_if(sequence.begin(), sequence.end(),
	                              [round](const auto& entry) { return entry.second.keptInRound != round; }),
	               sequence.end());
	MergeAdded(sequence, added);
	entries.adopt_sequence(boost::container::ordered_unique_range, std::move(sequence));
	added.clear();
}

bool ServerGameState::IsRelevant(const RelevancyContext& context, float distanceCullingRadius,
                                 const relevancy::Vec3& position)
{
	return IsInRange(context, distanceCullingRadius, position, GridCellOf(position));
}

bool ServerGameState::IsTrainRelevant(const RelevancyContext& context, const sync::SyncEntityState& train)
{
	const auto* state = train.syncTree ? train.syncTree->GetTrainState() : nullptr;
	if (!state)
	{
		return false;
	}
	sync::SyncEntityRef carriage = GetTrainEntity(state->engineCarriageId);
	// A client's links may form a loop: each carriage is looked at once.
	boost::container::small_vector<uint32_t, 16> visited;
	while (carriage && std::find(visited.begin(), visited.end(), carriage->objectId) == visited.end())
	{
		visited.push_back(carriage->objectId);
		if (IsRelevant(context, carriage->distanceCullingRadius, PositionOf(*carriage)))
		{
			return true;
		}
		const auto* links = carriage->syncTree->GetTrainState();
		carriage = links ? GetTrainEntity(links->nextCarriageId) : sync::SyncEntityRef();
	}
	return false;
}

sync::SyncEntityRef ServerGameState::GetTrainEntity(uint32_t objectId)
{
	sync::SyncEntityRef entity = GetEntityByObjectId(objectId);
	if (!entity || entity->type != game::Traits::kTrainType || !entity->syncTree)
	{
		return {};
	}
	return entity;
}
}
