#pragma once

// ky::ServerGameState: the server's authority over the networked entities of
// one server instance. It hands out object ids, keeps the entity records
// (pooled, held by strong references in entityList and named by weak ones in
// entitiesById), per-client sync data, routing-bucket settings and entity
// lockdown, takes in the clients' clone packets and answers them, and is the
// game interface of the instance's state bags.
//
// Threads: clone packets, the registered game messages and the world tick run
// on svSync; the script events of the creation filter on svMain; console
// commands on the console's thread, handing engine work to svSync.
// Locks: each table has its own reader-writer lock (below); per-entity and
// per-client state have their own (SyncEntityState, GameStateClientData).
// entityListLock and entitiesByIdLock are never held together.

#include "clients/Client.h"
#include "core/ServerGameStatePublic.h"
#include "StateBagComponent.h"
#include "stateengine/src/records/Pool.h"

#include "ComponentHolder.h"
#include "ServerInstanceBase.h"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <shared_mutex>
#include <string>
#include <span>
#include <vector>

template<typename T>
class ConVar;

namespace ky::sync
{
struct CVehicleGameStateDataNode;
}

namespace ky::relevancy
{
struct Vec3;
}

// The engine declares the parts of its subsystems that it holds; each
// subsystem's header defines them, so that a change to one recompiles that
// subsystem and the code that uses it.
namespace ky
{
class ClientRegistry;
struct NetGameEventKind;
struct ArrayHandlerSet;
class EntityList;
struct EntityLists;
enum class EntityLockdownMode : int32_t;
class GameStateClientData;
struct LockedClientData;
class NetEventBitReader;
class OwnerNetIds;
struct ThreadPassBytes;
struct RelevancyCandidate;
struct RelevancyContext;
struct ControlRequestFacts;
enum class ControlRequestForm;
class ControlWarningThrottle;
class BitBuffer;
struct FrameEntity;
class ResourceEventManagerComponent;
class ResourceManager;
class ServerEventComponent;

// One cell owner slot of a client's block; the same 4 bytes travel in
// msgWorldGrid3.
struct WorldGridEntry
{
	uint8_t sectorX = 0;
	uint8_t sectorY = 0;
	uint16_t netId = 0xFFFF;
};
static_assert(sizeof(WorldGridEntry) == 4);

// The world grid of one routing bucket: 256 x 256 cells of 150 units, each
// owned by at most one client (0xFFFF: none), and per client slot id a
// block of the 32 cells it owns.
struct WorldGrid
{
	static constexpr size_t kBlocks = 2049;
	static constexpr size_t kBlockEntries = 32;
	static constexpr size_t kCells = 256;

	WorldGrid();

	WorldGridEntry entries[kBlocks][kBlockEntries];
	uint16_t owners[kCells * kCells];
};

// What every per-client call of one pass shares.
struct ClientTickContext
{
	uint64_t now = 0;
	ServerEventComponent* serverEvents = nullptr;
	ResourceEventManagerComponent* resourceEvents = nullptr;
};

// How the engine reaches the game server's transport: the set-up connects
// them to the game server; without one a peer counts as live and a drop is
// only logged.
struct GameServerLinks
{
	std::function<bool(const ClientRef&)> hasLivePeer;
	std::function<void(const ClientRef&, const std::string&)> dropClient;
};

// An owner lock handed to a reassignment, which releases it.
using OwnerLockHolder = std::unique_lock<std::shared_mutex>;

struct BucketSettings
{
	std::optional<EntityLockdownMode> lockdownOverride;
	bool populationDisabled = false;
};

// Object ids: 16-bit, 13 bits on the wire (16 with the length hack); 0xFFFF
// is never valid and 0 is never handed out.
constexpr uint32_t kObjectIdSpace = 65536;
constexpr uint32_t kInvalidObjectId = 0xFFFF;
using ObjectIdSet = std::bitset<kObjectIdSpace>;

// A run of msgObjectIds: ids first to first + extra, where first is the
// previous run's last id + skip + 2 (the last id is -1 before the first run).
struct ObjectIdRun
{
	uint16_t skip;
	uint16_t extra;
	bool operator==(const ObjectIdRun&) const = default;
};

// The runs of increasing ids.
std::vector<ObjectIdRun> MakeObjectIdRuns(const std::vector<uint16_t>& ids);

// The highest object id a client (or a server-made entity) can be given:
// what 13 bits carry, or 0xFFFE with the length hack where the game has it.
uint16_t HighestGrantableObjectId();

class ServerGameState final : public ServerGameStatePublic,
                              public IAttached<ServerInstanceBase>,
                              public StateBagGameInterface
{
public:
	ServerGameState();
	~ServerGameState() override;

	// The engine of the process, for code that holds no engine reference;
	// null before one is made.
	static ServerGameState* GetInstance();

	void AttachToObject(ServerInstanceBase* instance) override;

	// ServerGameStatePublic
	void SendObjectIds(const ClientRef& client, int count) override;
	uint8_t GetSyncStyle() override { return uint8_t(syncStyle.load()); }
	int GetEntityLockdownMode(const ClientRef& client) override;
	void ParseGameStatePacket(const ClientRef& client, const std::vector<uint8_t>& packet) override;
	uint32_t GetClientRoutingBucket(const ClientRef& client) override;
	bool IsPlayerRelevantToSlot(const ClientRef& client, uint32_t slotId) override;
	NetGameEventDecision HandleNetGameEventV2(const ClientRef& client, const std::vector<uint16_t>& targets,
	                                          const NetGameEventV2Record& record) override;
	void ForAllEntities(const std::function<void(sync::Entity*)>& f) override;
	bool SetEntityStateBag(uint32_t objectId, const std::function<std::shared_ptr<StateBag>()>& creator) override;

	// StateBagGameInterface
	void SendPacket(int peer, std::string_view data) override;
	bool IsAsynchronous() override { return true; }
	void QueueTask(const std::function<void()>& task) override;

	// Empty for 0xFFFF and above, an empty slot or an entity being destroyed.
	sync::SyncEntityRef GetEntityByObjectId(uint32_t objectId);

	// Never empty; made on first use.
	std::shared_ptr<GameStateClientData> GetClientData(const ClientRef& client);
	// The same data, for a caller that holds the client as long as it uses
	// the data: the client holds it, so no count is taken.
	GameStateClientData& ClientDataOf(const ClientRef& client);
	LockedClientData GetClientDataLocked(const ClientRef& client);

	// The entity's script handle, made on first use; 0 when the handle pool
	// cannot grow.
	int32_t MakeScriptHandle(const sync::SyncEntityRef& entity);
	sync::SyncEntityRef GetEntityByHandle(int32_t handle);

	// Routing buckets and lockdown. The script forms read only the exact
	// mode names and ignore any other text.
	void SetBucketLockdownMode(int32_t bucket, std::string_view mode);
	void SetBucketPopulationEnabled(int32_t bucket, bool enabled);
	void SetGlobalLockdownMode(std::string_view mode);
	EntityLockdownMode GetGlobalLockdownMode() const
	{
		return std::atomic_ref(const_cast<EntityLockdownMode&>(globalLockdownMode)).load();
	}
	// svSync: the client leaves its bucket's world, then takes the new bucket,
	// and its player entity with it.
	void SetClientRoutingBucket(const ClientRef& client, int32_t bucket);

	// svSync: the two clone messages, decompressed.
	void ParseClonePacket(const ClientRef& client, const std::vector<uint8_t>& body);
	void ParseAckPacket(const ClientRef& client, const std::vector<uint8_t>& body);

	// Removal request: marks the entity deleting; the world tick finalizes it.
	void RemoveClone(const ClientRef& client, uint16_t objectId);
	// svSync, from the world tick: "entityRemoved" on svMain, then the clean-up
	// of the id slot, the id sets and the list entry back on svSync.
	void FinalizeClone(const ClientRef& client, const sync::SyncEntityRef& entity, uint16_t objectId,
	                   const std::string& reason);
	// A server-owned entity with an id from the top of the range.
	sync::SyncEntityRef CreateEntityFromTree(int32_t type, const std::shared_ptr<sync::SyncTreeBase>& tree);

	// svSync, after the client has left: its ids return to the pool, except
	// those of live entities, which return when the entities are finalized.
	void HandleClientDrop(const ClientRef& client, uint32_t netId, uint32_t slotId);

	// The benchmark's view of a pass: when set, every working pass adds the
	// steady-clock nanoseconds of each of its stages.
	struct PassStageClock
	{
		uint64_t grid = 0;
		uint64_t ownership = 0;
		uint64_t collection = 0;
		uint64_t relevancy = 0;
		uint64_t clients = 0;
	};
	PassStageClock* stageClock = nullptr;

	// Each task-pool thread's bytes of the tree outputs it kept in this pass
	// for the other clients (sync::PassTreeOutput); reset by every pass.
	std::unique_ptr<ThreadPassBytes> passOutputBytes;

	// svSync: one pass of the world tick, on the sync tick.
	void Tick();
	// One client's part of a pass, on a task-pool thread, with
	// arrayHandlerSetsLock held shared.
	void TickClient(const ClientTickContext& context, const ClientRef& client);
	// svSync: the client's frame acknowledgements.
	void HandleGameStateAck(const ClientRef& client, net::Buffer& body);
	void HandleGameStateNAck(const ClientRef& client, net::Buffer& body);
	// The live record a frame state named, or empty once it left the world
	// (or its id names another record now).
	sync::SyncEntityRef FrameRecord(const FrameEntity& element);

	bool IsRelevant(const RelevancyContext& context, float distanceCullingRadius, const relevancy::Vec3& position);
	// A train carriage with a tree, or empty.
	sync::SyncEntityRef GetTrainEntity(uint32_t objectId);

	// Ownership: the entity (never a player) goes to the client, or to no
	// one; a held owner lock is taken over and released.
	void ReassignEntityInner(uint32_t objectId, const ClientRef& to, OwnerLockHolder held = {});
	// The same for every carriage of the entity's train.
	void ReassignEntity(uint32_t objectId, const ClientRef& to, OwnerLockHolder held = {});
	// A new owner among the (first five found of the) clients that have the
	// entity in scope, nearest first; false when the entity should go.
	bool MoveEntityToCandidate(const sync::SyncEntityRef& entity, const ClientRef& leaving);
	// svSync: view matrices, silent owners and seat tables.
	void UpdateOwnershipPass();
	// svSync: the client leaves its bucket's world grid.
	void RemoveClientFromWorld(const ClientRef& client);

	// The world grid, on svSync, for the clients the registry serves.
	void UpdateWorldGrids(std::span<const ClientRef> clients);
	// What a client's grid claims start from: its player's position and its
	// bucket; no data when it has no slot in the grid or no player (the
	// data holds while the pass holds its list of clients). Quiet
	// when, as the grid stood before the claims, they would change nothing:
	// every cell in range owned, every cell of its block in range and none
	// waited for.
	// (entities/GridFocus.h)
	struct GridFocus;
	// On any task-pool thread, while no claim runs and the pass holds
	// worldGridsLock shared.
	GridFocus ReadGridFocus(const ClientRef& client);
	// svSync: the client gives up the cells out of its range and takes the
	// free ones in range that it has waited for.
	void ClaimGridCells(const ClientRef& client, const GridFocus& read);
	// Whether an earlier claim of the pass gave up a cell in the range of
	// the focus (or too many to tell).
	bool GaveUpInRange(const GridFocus& read) const;
	// The entry (or, without one, the client's whole block) to the client.
	void SendWorldGrid(const WorldGridEntry* entry, const ClientRef& client);

	// svSync: the decision on a msgNetGameEvent; reader is at the event id.
	NetGameEventDecision HandleNetGameEvent(const ClientRef& client, const std::vector<uint16_t>& targets,
	                                        net::Buffer& reader);
	// svMain: the request-control filter; true forwards the request.
	bool DecideControlRequest(const ClientRef& client, uint16_t objectId, ControlRequestForm form);
	ControlRequestFacts ControlRequestFactsFor(const ClientRef& client, uint16_t objectId);

	// svSync: a client's write to a script array of its bucket.
	void HandleArrayUpdate(const ClientRef& client, net::Buffer& message);
	// The array elements the client has not been sent yet.
	void SendArrayUpdates(const ClientRef& client);
	// The same from the client's tick, with arrayHandlerSetsLock held
	// shared, as the pass holds it for all of its ticks: taken by each,
	// its line would bounce between the pool's threads.
	void SendArrayUpdatesOfBucket(const ClientRef& client, int32_t bucket);
	// Every array handler forgets the client (a drop or a bucket change).
	void RemoveClientFromArrays(const ClientRef& client);
	// Array handler sets of buckets no client is in any more go, with the
	// world grids' clean-up.
	void RemoveArrayHandlerSetsExcept(const std::function<bool(int32_t)>& bucketInUse);

	// Console command bodies.
	void ClearArea(float x1, float y1, float x2, float y2);
	void ShowObjectIds();

	// Run before a client-made entity is registered; false refuses it.
	std::list<std::function<bool(const sync::SyncEntityRef&)>> entityCreationHooks;

	ServerInstanceBase* instance = nullptr;
	// The instance's registry, which the engine takes when it is attached;
	// null before.
	ClientRegistry* GetClientRegistry() const { return m_clients; }

	std::shared_mutex objectIdsLock;
	ObjectIdSet objectIdsSent;
	ObjectIdSet objectIdsUsed;
	ObjectIdSet objectIdsStolen;

	std::atomic<uint64_t> worldFrame{1};

	std::shared_mutex bucketSettingsLock;
	std::map<int32_t, BucketSettings> bucketSettings;

	fwRefContainer<StateBagComponent> stateBagComponent;
	std::shared_ptr<StateBag> globalStateBag;
	std::shared_ptr<ConVar<EntityLockdownMode>> lockdownConVar;

	std::shared_mutex entitiesByIdLock;
	std::vector<sync::SyncEntityWeakRef> entitiesById;

	std::shared_mutex entityListLock;
	// The lists and their nodes' blocks (entities/EntityList.h), changed only
	// with entityListLock held exclusive.
	std::unique_ptr<EntityLists> entityLists;
	EntityList& entityList;
	// The peds and players of entityList, changed with it: the ownership
	// pass has work for them on every pass, for the others only when one
	// may have had a silent owner for long.
	EntityList& pedList;
	// The entity joins (leaves) entityList, and pedList when it is a ped or
	// a player; entityListLock is held exclusive.
	void InsertIntoEntityList(const sync::SyncEntityRef& entity);
	void EraseFromEntityList(const sync::SyncEntityRef& entity);

	// The setting's tracked value; the engine reads and writes it through
	// std::atomic_ref, the console with plain stores of the same width.
	// Inactive (0) until the setting is read.
	EntityLockdownMode globalLockdownMode{};
	std::atomic<int32_t> syncStyle{0};

	std::shared_mutex worldGridsLock;
	std::map<int32_t, std::unique_ptr<WorldGrid>> worldGrids;

	GameServerLinks links;

	std::shared_mutex arrayHandlerSetsLock;
	std::map<int32_t, std::unique_ptr<ArrayHandlerSet>> arrayHandlerSets;

	// The request-control warning's times; svMain only.
	std::unique_ptr<ControlWarningThrottle> controlWarnings;

private:
	// The world tick's steps, on svSync; clients are the pass's.
	void CollectEntities(std::span<const ClientRef> clients);
	// Runs for several clients at once on the task pool: it changes only the
	// client's own data and, under their locks, the client's bits of the
	// entities' sets and (as the owner) their wantsReassign.
	void UpdateRelevancyFor(const ClientRef& client, uint64_t round);
	// One client's relevancy walk and its stages (WorldTick.cpp).
	struct RelevancyWalk;
	ClientRef NextRelevancyClient(int32_t passStart);
	bool IsTrainRelevant(const RelevancyContext& context, const sync::SyncEntityState& train);
	void ReassignTrainChain(const sync::SyncEntityRef& engineCarriage, uint32_t done, const ClientRef& to);
	// A ped's seat in the vehicles it left and entered since the last pass.
	void UpdateSeats(sync::SyncEntityState& ped);
	// What the ownership pass does of one entity on any task-pool thread
	// (the owner's view matrix of a player), and the work it leaves to the
	// walk in the list's order (a silent owner's hand-over, a seat change).
	uint8_t LookAtOwnership(sync::SyncEntityState& entity, uint64_t viewMark, uint64_t now, bool migrateSilent);
	void DropClient(const ClientRef& client, const std::string& reason);
	// One client's tick and its stages (ClientTick.cpp).
	struct ClientTick;
	// Big mode: a player entered or left the ticking client's scope.
	void SendPlayerScopeEvent(const ClientTickContext& context, const ClientRef& client, const char* clientEvent,
	                          const char* serverEvent, uint32_t playerNetId, const std::string& playerName,
	                          int32_t slot);

	struct CloneIntake;
	// One creation or sync command and its stages (CloneIntake.cpp).
	struct CloneCommand;
	bool ProcessClonePacket(const ClientRef& client, BitBuffer& buffer, int parsingType, uint16_t& objectId,
	                        uint16_t& uniqifier, CloneIntake& intake);
	struct AckWriter;
	void ProcessCloneRemove(const ClientRef& client, BitBuffer& buffer, AckWriter& acks);
	void ProcessCloneTakeover(const ClientRef& client, BitBuffer& buffer);
	// The lockdown that applies to a creation by a client of that bucket;
	// bucketSettingsLock is held.
	EntityLockdownMode CreationLockdownMode(int32_t bucket);
	bool PassesCreation(const sync::SyncEntityRef& entity, EntityLockdownMode mode);
	void RejectCreation(const ClientRef& client, const sync::SyncEntityRef& entity);
	// svMain: "entityCreating", then "entityCreated" or the removal.
	void RunCreationFilter(const sync::SyncEntityRef& entity);
	// The script-event decision of a parsed record, run on svMain.
	NetGameEventDecision ScriptEventDecision(const ClientRef& client, const NetGameEventKind& kind,
	                                         NetEventBitReader& reader, const std::vector<uint16_t>& targets);
	// Empty while sv_filterRequestControl is 0.
	NetGameEventDecision ControlRequestDecision(const ClientRef& client, uint16_t objectId, ControlRequestForm form);
	// The clean-up after "entityRemoved", on svSync.
	void CleanUpFinalizedEntity(const sync::SyncEntityRef& entity, uint16_t objectId);
	void MakePlayerBag(const ClientRef& client, const std::shared_ptr<GameStateClientData>& data);

	// Not owned: the instance's registry outlives the engine's use of them.
	ClientRegistry* m_clients = nullptr;
	ResourceManager* m_resources = nullptr;

	// The world tick's own state, touched only on svSync.
	uint32_t m_passCounter = 0;
	// -1 until the first pass sets it to the slot count.
	int32_t m_slotCursor = -1;
	uint64_t m_nextGridCleanup = 0;
	// Each client's grid focus of the pass, in client order.
	std::vector<GridFocus> m_gridFocus;
	// The cells the pass's claims gave up so far (grid, cell index): a quiet
	// client's claims change nothing unless one of them is in its range.
	std::vector<std::pair<const WorldGrid*, uint32_t>> m_gridReleases;
	uint64_t m_relevancyRound = 0;
	// One per entity of the last pass's collection, in list order; one it
	// did not keep has no entity. Kept from one pass to the next, so that a
	// collection does not make them anew.
	std::vector<RelevancyCandidate> m_candidates;
	// The collection's walk, svSync only: the list's entries in order, and
	// what the walk made of each besides its candidate.
	struct CollectedEntity
	{
		const char* finalizeReason = nullptr;
		bool deleting = false;
	};
	std::vector<CollectedEntity> m_collected;
	// Whether the pass's collection found an entity marked for deletion.
	// A mark comes from svSync between passes and an entity keeps it in the
	// list until its clean-up, so without one no client's scope holds such
	// an entity and the ticks need not look at each entry for it.
	bool m_passFoundDeletion = true;
	std::unique_ptr<OwnerNetIds> m_ownerNetIds;
	// Looks at one entity of the collection's walk, on any task-pool thread;
	// the candidate is written whole only when the entity is kept, and has
	// no entity when it is not.
	void CollectEntity(const sync::SyncEntityRef& entity, uint64_t frame, RelevancyCandidate& candidate,
	                   CollectedEntity& out);
	void PrefetchCollection(size_t at, size_t end) const;
	// The ownership pass's walk, svSync only: what is left to do of each
	// entity of the list once the task pool has looked at them.
	std::vector<uint8_t> m_ownershipWork;
	// Counts the ownership passes: with an entry's place in the list, it
	// orders the view matrices the player entities write.
	uint64_t m_ownershipPasses = 0;
	// No entity of entityList last received before this time (msec).
	// Receipts are readings of the monotonic clock, only ever replaced by
	// later ones; an entity joins the list on svSync between passes, or (one
	// the server makes) with a reading taken under the list's lock; and the
	// whole walk, which reads its clock before it takes the lock, leaves the
	// oldest receipt it found.
	uint64_t m_oldestReceipt = 0;
};

// The scripts' routing-bucket and lockdown natives, registered once.
void RegisterBucketNatives();

// SET_ENTITY_IGNORE_REQUEST_CONTROL_FILTER, registered once.
void RegisterControlFilterNative();

// The natives between script handles, net ids, owners, state bags and
// relevancy radii, registered once.
void RegisterEntityNetworkNatives();

// The payload of the entity events: a msgpack array of the script handle.
std::string ScriptHandlePayload(int32_t handle);

// The instance's engine; null when the instance has none of its own.
ServerGameState* GetServerGameState(ServerInstanceBase* instance);
}

DECLARE_INSTANCE_TYPE(ky::ServerGameState)
