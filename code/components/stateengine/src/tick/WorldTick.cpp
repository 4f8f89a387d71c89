// The world tick: on every third (or sixth) sync tick the world grid and
// ownership do their per-pass work, the collection finalizes what must go
// and gathers the rest as relevancy candidates, a rotating handful of
// clients get their scope decided, and every client's sync tick runs on
// the pass's pool (PassPool.h).

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/arrays/ArrayHandlers.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/entities/EntityList.h"
#include "stateengine/src/entities/OwnerNetIds.h"
#include "stateengine/src/tick/PassBytes.h"
#include "stateengine/src/geometry/Relevancy.h"
#include "stateengine/src/tick/RelevancyCandidate.h"
#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/passes/ClientLookAhead.h"
#include "stateengine/src/passes/PassPool.h"
#include "stateengine/src/passes/PoolOrInline.h"
#include "stateengine/src/core/StateSettings.h"
#include "stateengine/src/core/TandemLog.h"

#include "clients/ClientRegistry.h"
#include "core/GameModeFlags.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "clients/ServerEventComponent.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <boost/container/small_vector.hpp>
#include <tbb/blocked_range.h>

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

// The clients of one share of the pass's client ticks: some eight shares
// for each thread, so that a client whose tick is long is waited for
// alone, and few enough that the threads seldom meet taking them.
size_t ClientShare(size_t clients, size_t threads)
{
	return std::max<size_t>(1, clients / (8 * (threads + 1)));
}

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
	for (PassBytes& bytes : *passOutputBytes)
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
		PassPool& pool = PassPool::Get();
		pool.Run(clients.size(), ClientShare(clients.size(), pool.Threads()),
		         [&](const PassPool::Range& range) {
			         PrefetchFirstClients<TickLookAhead>(passClients, range.begin(), range.end());
			         for (size_t i = range.begin(); i != range.end(); ++i)
			         {
				         PrefetchClientsAhead<TickLookAhead>(passClients, i, range.end());
				         TickClient(context, clients[i]);
			         }
		         });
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
	const int64_t ownerNetId = m_ownerNetIds->Of(entity->owner);
	entity->passOwnerNetId = ownerNetId;
	entity->passHandOverOpen = ownerNetId < 0 || entity->wantsReassign;
	// The ticks that find a bag take stateBagLock to reach it.
	entity->passHasStateBag = entity->hasStateBag.load(std::memory_order_acquire);
	entity->passFrame = frame;
	if (!entity->syncTree)
	{
		return;
	}
	const bool ownedPlayer = entity->type == game::kServed.playerType && ownerNetId >= 0;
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
		m_ownerNetIds->Fill(clients);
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

// One client's relevancy walk: what it reads of the client once, the stages
// each candidate goes through, and the scope it changes. The stages of a
// candidate run for every candidate of every client a pass serves: they are
// inlined into the walk.
struct ServerGameState::RelevancyWalk
{
	// Reads the client's player and its focus positions.
	RelevancyWalk(ServerGameState& engine, const ClientRef& client, uint64_t round);

	// The stages, in the order they run after the constructor's, with the
	// client's dataMutex held.
	void ReadClientView();
	void MarkScope();
	void WalkCandidates(std::span<const RelevancyCandidate> candidates);
	void MergeIntoScope();

	RelevancyContext context;
	GameStateClientData& data;

private:
	using Scope = decltype(GameStateClientData::entitiesToSync);

	// The first test for the many candidates far from the client, with what
	// it reads of the client in locals of the walk: one that is not the
	// client's, not in its scope, not deleting, not of a kind that other
	// rules make relevant and not in its range is one the full test skips
	// as well.
	struct FarTest
	{
		bool quick = false;
		bool hasPlayer = false;
		int64_t netId = 0;
		uint32_t clientNetId = 0;
		relevancy::Vec3 focus[kQuickFocus];
		size_t focusCount = 0;
		float clientRadius = 0.0f;
		const uint16_t* cellOwners = nullptr;
		const ObjectIdSet* scopeIds = nullptr;

		[[gnu::always_inline]] inline bool IsFar(const RelevancyCandidate& candidate) const;
	};
	// What the full test made of a candidate.
	struct Verdict
	{
		bool isOwner = false;
		bool relevant = false;
		// Relevant by the rule of its kind (a player, an occupied vehicle)
		// rather than by its distance.
		bool special = false;
		bool sameBucket = false;
	};

	FarTest MakeFarTest() const;
	[[gnu::always_inline]] inline void Visit(const RelevancyCandidate& candidate);
	[[gnu::always_inline]] inline Verdict Judge(const RelevancyCandidate& candidate);
	[[gnu::always_inline]] inline EntitySyncEntry* FindEntry(uint32_t key);
	[[gnu::always_inline]] inline void SettleOwnersWish(sync::SyncEntityState& entity,
	                                                    const RelevancyCandidate& candidate, Verdict& verdict);
	void SettleDeletion(sync::SyncEntityState& entity, const EntitySyncEntry* previous, Verdict& verdict);
	[[gnu::always_inline]] inline uint64_t SyncDelayOf(const RelevancyCandidate& candidate,
	                                                   const Verdict& verdict) const;
	[[gnu::always_inline]] inline void KeepInScope(EntitySyncEntry& was, const sync::SyncEntityRef& listed,
	                                               uint64_t delay);
	void QueueScopeExit(const sync::SyncEntityState& entity, const sync::SyncEntityRef& listed, uint32_t key);
	void AddToScope(sync::SyncEntityState& entity, const sync::SyncEntityRef& listed, uint32_t key, uint64_t delay);

	// The object ids in the client's scope: most candidates are in no scope
	// of the client, and a bit says so without a search of the scope.
	static ObjectIdSet& ScopeIdsOfThread()
	{
		static thread_local ObjectIdSet ids;
		return ids;
	}
	// The entries the walk adds, merged into the scope at its end: each one
	// put in the middle of the flat map at once would move all after it.
	static std::vector<Scope::value_type>& AddedOfThread()
	{
		static thread_local std::vector<Scope::value_type> added;
		return added;
	}

	ServerGameState& engine;
	const StateSettings& settings;
	const bool bigMode;
	const uint64_t round;
	uint32_t slot = 0;
	bool slotInSets = false;
	const float (*viewMatrix)[16] = nullptr;
	ObjectIdSet& scopeIds;
	std::vector<Scope::value_type>& added;
};

ServerGameState::RelevancyWalk::RelevancyWalk(ServerGameState& engine, const ClientRef& client, uint64_t round)
    : data(*(context.data = engine.GetClientData(client))), engine(engine), settings(g_stateSettings),
      bigMode(IsBigMode()), round(round), scopeIds(ScopeIdsOfThread()), added(AddedOfThread())
{
	context.playerEntity = data.GetPlayerEntity();
	if (context.playerEntity)
	{
		context.focus = relevancy::GetPlayerFocusPositions(context.playerEntity.get());
	}
	context.netId = client->GetNetId();
	slot = client->GetSlotId();
	slotInSets = slot < sync::kClientSetBits;
}

void ServerGameState::UpdateRelevancyFor(const ClientRef& client, uint64_t round)
{
	RelevancyWalk walk(*this, client, round);
	// The client's scope is changed in place, under its dataMutex for the
	// whole walk; within it the walk takes only entity locks and the id
	// table's. The grids change only on svSync, as this walk runs.
	std::lock_guard dataLock(walk.data.dataMutex);
	walk.ReadClientView();
	walk.MarkScope();
	walk.WalkCandidates(m_candidates);
	walk.MergeIntoScope();
}

void ServerGameState::RelevancyWalk::ReadClientView()
{
	context.routingBucket = data.routingBucket;
	context.cullingRadius =
	    data.cullingRadius != 0.0f ? data.cullingRadius : relevancy::kConstants.defaultCullingRadius;
	viewMatrix = &data.viewMatrix;
	std::shared_lock lock(engine.worldGridsLock);
	auto grid = engine.worldGrids.find(context.routingBucket);
	context.grid = grid != engine.worldGrids.end() ? grid->second.get() : nullptr;
}

void ServerGameState::RelevancyWalk::MarkScope()
{
	scopeIds.reset();
	for (const auto& entry : data.entitiesToSync)
	{
		scopeIds.set(entry.first >> 16);
	}
	added.clear();
}

void ServerGameState::RelevancyWalk::WalkCandidates(std::span<const RelevancyCandidate> candidates)
{
	const FarTest far = MakeFarTest();
	for (const RelevancyCandidate& candidate : candidates)
	{
		if (!candidate.entity || (far.quick && far.IsFar(candidate)))
		{
			continue;
		}
		Visit(candidate);
	}
}

// What this round did not keep (out of scope, or gone from the world) leaves
// the client's scope, and what it added joins it in key order.
void ServerGameState::RelevancyWalk::MergeIntoScope()
{
	Scope& entries = data.entitiesToSync;
	Scope::sequence_type sequence = entries.extract_sequence();
	sequence.erase(std::remove_if(sequence.begin(), sequence.end(),
	                              [this](const auto& entry) { return entry.second.keptInRound != round; }),
	               sequence.end());
	MergeAdded(sequence, added);
	entries.adopt_sequence(boost::container::ordered_unique_range, std::move(sequence));
	added.clear();
}

ServerGameState::RelevancyWalk::FarTest ServerGameState::RelevancyWalk::MakeFarTest() const
{
	FarTest far;
	far.quick = settings.distanceCulling && context.focus.size() <= kQuickFocus;
	far.hasPlayer = bool(context.playerEntity);
	far.netId = int64_t(context.netId);
	far.clientNetId = context.netId;
	far.focusCount = far.quick ? context.focus.size() : 0;
	std::copy_n(context.focus.begin(), far.focusCount, far.focus);
	far.clientRadius = context.cullingRadius;
	far.cellOwners = context.grid ? context.grid->owners : nullptr;
	far.scopeIds = &scopeIds;
	return far;
}

bool ServerGameState::RelevancyWalk::FarTest::IsFar(const RelevancyCandidate& candidate) const
{
	if (candidate.ownerNetId == netId || candidate.deleting || candidate.playerOccupied ||
	    candidate.type == game::kServed.playerType ||
	    (game::kServed.trainLinkage && candidate.type == game::kServed.trainType) ||
	    scopeIds->test(candidate.key >> 16))
	{
		return false;
	}
	if (!hasPlayer)
	{
		return true;
	}
	const float radius = candidate.distanceCullingRadius != 0.0f ? candidate.distanceCullingRadius : clientRadius;
	return !WithinReach(focus, focusCount, radius, cellOwners, clientNetId, candidate.position, candidate.gridCell);
}

void ServerGameState::RelevancyWalk::Visit(const RelevancyCandidate& candidate)
{
	Verdict verdict = Judge(candidate);
	// Most candidates are far from most clients: one that is not this
	// client's, not relevant to it, not in its scope and not being deleted
	// changes nothing, and its record is not touched.
	const bool mayBeInScope = scopeIds.test(candidate.key >> 16);
	if (!verdict.isOwner && !verdict.relevant && !mayBeInScope && !candidate.deleting)
	{
		return;
	}
	EntitySyncEntry* previous = mayBeInScope ? FindEntry(candidate.key) : nullptr;
	if (!verdict.isOwner && !verdict.relevant && !previous && !candidate.deleting)
	{
		return;
	}
	const sync::SyncEntityRef& listed = *candidate.entity;
	sync::SyncEntityState& entity = *listed;
	// No stage that runs with the walks writes deletedFor (the per-client
	// ticks after them and svSync's messages do): it is read unlocked, as
	// the walks of other clients write their bits of the other sets.
	if (slotInSets && entity.deletedFor.test(slot))
	{
		return;
	}
	if (verdict.isOwner)
	{
		SettleOwnersWish(entity, candidate, verdict);
	}
	if (candidate.deleting)
	{
		SettleDeletion(entity, previous, verdict);
	}
	const uint64_t delay = SyncDelayOf(candidate, verdict);

	if (previous)
	{
		if (verdict.relevant)
		{
			KeepInScope(*previous, listed, delay);
		}
		else if (previous->hasCreated || previous->pendingCreate)
		{
			QueueScopeExit(entity, listed, candidate.key);
		}
	}
	else if (verdict.relevant)
	{
		AddToScope(entity, listed, candidate.key, delay);
	}
}

ServerGameState::RelevancyWalk::Verdict ServerGameState::RelevancyWalk::Judge(const RelevancyCandidate& candidate)
{
	Verdict verdict;
	verdict.isOwner = candidate.ownerNetId == int64_t(context.netId);
	const bool isPlayer = candidate.type == game::kServed.playerType;
	bool& relevant = verdict.relevant;
	relevant = !settings.distanceCulling;
	if (verdict.isOwner && isPlayer)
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
				verdict.special = true;
				relevant = !bigMode;
			}
			else if (candidate.playerOccupied)
			{
				verdict.special = true;
				relevant = !settings.distanceCullVehicles && !bigMode;
			}
			if (game::kServed.trainLinkage && !relevant && candidate.type == game::kServed.trainType)
			{
				relevant = engine.IsTrainRelevant(context, **candidate.entity);
			}
		}
	}
	if (!candidate.passedFilter)
	{
		relevant = relevant && verdict.isOwner;
	}
	verdict.sameBucket = candidate.routingBucket == context.routingBucket;
	if (!verdict.sameBucket && candidate.entity->get() != context.playerEntity.get())
	{
		relevant = false;
	}
	return verdict;
}

EntitySyncEntry* ServerGameState::RelevancyWalk::FindEntry(uint32_t key)
{
	if (auto found = data.entitiesToSync.find(key); found != data.entitiesToSync.end())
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
}

// An owner that no longer sees its entity wants it handed over; one it has
// not synced yet, or a script's it has no creation token for, stays in its
// scope while they share a bucket.
void ServerGameState::RelevancyWalk::SettleOwnersWish(sync::SyncEntityState& entity,
                                                      const RelevancyCandidate& candidate, Verdict& verdict)
{
	entity.wantsReassign = !verdict.relevant;
	entity.passHandOverOpen = !verdict.relevant;
	if (!verdict.relevant && (!candidate.hasSynced || (ScriptHashOf(entity) != 0 && entity.creationToken == 0)))
	{
		verdict.relevant = verdict.sameBucket;
	}
}

// A deleting entity stays with its owner and with a client it was created
// for, so that its removal reaches them; any other client drops it at once.
void ServerGameState::RelevancyWalk::SettleDeletion(sync::SyncEntityState& entity, const EntitySyncEntry* previous,
                                                    Verdict& verdict)
{
	if (verdict.isOwner)
	{
		verdict.relevant = true;
	}
	else if (previous && previous->hasCreated)
	{
		verdict.relevant = true;
	}
	else
	{
		verdict.relevant = false;
		if (slotInSets)
		{
			std::unique_lock sets(entity.clientSetsLock);
			entity.relevantTo.reset(slot);
		}
	}
}

uint64_t ServerGameState::RelevancyWalk::SyncDelayOf(const RelevancyCandidate& candidate,
                                                      const Verdict& verdict) const
{
	relevancy::SyncDelayFacts facts;
	facts.relevant = verdict.relevant;
	facts.radiusFrequency = settings.radiusFrequency;
	facts.special = verdict.special;
	facts.hasTree = true;
	facts.hasPlayer = bool(context.playerEntity);
	if (facts.hasPlayer)
	{
		facts.nearestFocus = relevancy::NearestFocusDistance(candidate.position, context.focus);
	}
	if (verdict.relevant && facts.radiusFrequency && !verdict.special)
	{
		facts.inFrustum =
		    relevancy::IsInViewFrustum(candidate.position, relevancy::FrustumRadius(candidate.type), *viewMatrix);
	}
	return relevancy::SyncDelay(facts);
}

void ServerGameState::RelevancyWalk::KeepInScope(EntitySyncEntry& was, const sync::SyncEntityRef& listed,
                                                 uint64_t delay)
{
	was.nextSync = was.nextSync - was.syncDelay + delay;
	was.syncDelay = delay;
	if (was.entity != listed)
	{
		// Another record under the same key: the frames sent were of the one
		// before.
		was.entity = listed;
		was.sentFrames = {};
	}
	was.pendingCreate = false;
	was.keptInRound = round;
}

void ServerGameState::RelevancyWalk::QueueScopeExit(const sync::SyncEntityState& entity,
                                                    const sync::SyncEntityRef& listed, uint32_t key)
{
	TraceTandem("destroying entity %d:%d for client %d due to scope exit\n", entity.objectId, entity.uniqifier,
	            context.netId);
	data.pendingRemovals[key] = PendingRemoval{{1, 0}, listed};
}

void ServerGameState::RelevancyWalk::AddToScope(sync::SyncEntityState& entity, const sync::SyncEntityRef& listed,
                                                uint32_t key, uint64_t delay)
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
	if (!entity || entity->type != game::kServed.trainType || !entity->syncTree)
	{
		return {};
	}
	return entity;
}
}
