#pragma once

// What the rest of the server sees of a sync tree: the abstract tree with
// its parse, unparse and visit operations and its typed accessors, the
// per-message parse and unparse states, and the few engine facts a tree
// reads (the entity that owns it, the object-id lookup). The interface is
// the same for both games: where their records differ, a slot answers its
// game's record behind an opaque one.
//
// Locking: Parse, ParseCreate and Visit hold the tree's own mutex for their
// whole run, and Unparse holds it shared for its own. The gta5 accessors take
// no lock and read records in place; the rdr3 accessors hold the mutex shared
// while they read. The Edit calls hold it while the engine changes its own
// fields of a record (the seat tables), so that a reader under the lock never
// sees half a change.

#include "BitBuffer.h"
#include "stateengine/src/sync/DataNodes.h"
#include "stateengine/src/sync/SlotBitSet.h"
#include "stateengine/src/records/SyncEntityState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

namespace ky::sync
{
class SyncTreeBase;

// The engine's object-id lookup: the entity whose object id has these low 16
// bits, or empty. Installed by the entity-state engine when it is made; while
// none is installed the game state does not exist and the ped and player
// trees report their own position.
using EntityLookup = std::shared_ptr<SyncEntityState> (*)(uint32_t objectId);
void SetEntityLookup(EntityLookup lookup);
EntityLookup GetEntityLookup();

constexpr int32_t kEntityTypePed = 6;
constexpr int32_t kEntityTypePlayer = 11;
constexpr int32_t kEntityTypeTrain = 13;
constexpr int32_t kEntityTypePickupPlacement = 8;

struct SyncParseState
{
	BitBuffer buffer;
	uint32_t timestamp = 0;
	// The entity being parsed; the engine keeps it alive for the message.
	SyncEntityState* entity = nullptr;
	uint64_t frameIndex = 0;
	int32_t syncType = 0;
	int32_t scriptFlag = 0;
};

struct SyncUnparseState
{
	BitBuffer* buffer = nullptr;
	int32_t syncType = 0;
	int32_t scriptFlag = 0;
	uint32_t timestampFilter = 0;
	uint64_t lastFrameIndex = 0;
	int32_t clientSlot = 0;
	bool scriptNodesOnly = false;
	// Set when a node's stored bits did not fit under the output's bit limit:
	// the body is then incomplete and the clone writer skips the entity.
	bool overflowed = false;
};

constexpr int kClientSlots = 2056;
// Slot ids 0 to 191 in place: every slot id outside big mode (0 to 128).
constexpr size_t kAckedInPlaceWords = 3;

// A node's acknowledgement bits, one per client slot. Every parse of a node
// clears them all, which writes the 40 bytes of the set beside the node's
// frame and time, not a 2,056-bit set's five cache lines, which the intake
// would otherwise fetch from memory at each sync of a moving entity.
using NodeAckSet = SlotBitSet<kClientSlots, kAckedInPlaceWords>;

// The fields a parse writes come first, beside the acknowledgement set.
struct NodeBase
{
	uint64_t frameIndex = 0;
	uint32_t timestamp = 0;
	NodeAckSet ackedClients;
};

using NodeVisitor = std::function<bool(NodeBase&)>;

// The records of three slots differ between the games. The interface names
// each by an opaque type; a game's trees answer their own record behind it,
// and only that game's own code reads it, as the record it is (GameRecord).
struct PlayerCameraRecord;
struct PedOrientationRecord;
struct BoatStateRecord;

// A tree's record as the slot's result: the record itself, a base every
// answering record shares, or the game's record behind the opaque type.
template<typename Slot, typename Record>
const Slot* SlotRecord(const Record* record)
{
	if constexpr (std::is_convertible_v<const Record*, const Slot*>)
	{
		return record;
	}
	else
	{
		return reinterpret_cast<const Slot*>(record);
	}
}

// The game's record behind an opaque slot result.
template<typename Record, typename Slot>
const Record& GameRecord(const Slot& slot)
{
	return reinterpret_cast<const Record&>(slot);
}

// The record slots of the interface: slot accessor, result record, and the
// gta5 data classes that answer it (the rdr3 trees have tables of their own).
#define KY_SYNC_RECORD_SLOTS(X) \
	X(GetDoorMovement, CDoorMovementDataNode, CDoorMovementDataNode) \
	X(GetDoorScriptInfo, CDoorScriptInfoDataNode, CDoorScriptInfoDataNode) \
	X(GetDoorScriptGameState, CDoorScriptGameStateDataNode, CDoorScriptGameStateDataNode) \
	X(GetPlayerCamera, PlayerCameraRecord, CPlayerCameraDataNode) \
	X(GetPlayerWantedAndLOS, CPlayerWantedAndLOSDataNode, CPlayerWantedAndLOSDataNode) \
	X(GetPedGameState, CPedGameStateDataNode, CPedGameStateDataNode) \
	X(GetVehicleGameState, CVehicleGameStateDataNode, CVehicleGameStateDataNode) \
	X(GetVehicleAppearance, CVehicleAppearanceDataNode, CVehicleAppearanceDataNode) \
	X(GetPedTaskTree, CPedTaskTreeDataNode, CPedTaskTreeDataNode) \
	X(GetPlaneGameState, CPlaneGameStateDataNode, CPlaneGameStateDataNode) \
	X(GetPlaneControl, CPlaneControlDataNode, CPlaneControlDataNode) \
	X(GetTrainState, CTrainGameStateDataNode, CTrainGameStateDataNode) \
	X(GetPlayerGameState, CPlayerGameStateDataNode, CPlayerGameStateDataNode) \
	X(GetPedHealth, CPedHealthDataNode, CPedHealthDataNode) \
	X(GetVehicleHealth, CVehicleHealthDataNode, CVehicleHealthDataNode) \
	X(GetPedOrientation, PedOrientationRecord, CPedOrientationDataNode) \
	X(GetEntityOrientation, CEntityOrientationDataNode, CEntityOrientationDataNode) \
	X(GetObjectOrientation, CObjectOrientationDataNode, CObjectOrientationDataNode) \
	X(GetAngVelocity, AngularVelocityRecord, CVehicleAngVelocityDataNode, CPhysicalAngVelocityDataNode) \
	X(GetVelocity, CPhysicalVelocityDataNode, CPhysicalVelocityDataNode) \
	X(GetAttachment, AttachRecord, CPhysicalAttachDataNode, CPedAttachDataNode) \
	X(GetObjectGameState, CObjectGameStateDataNode, CObjectGameStateDataNode) \
	X(GetHeliHealth, CHeliHealthDataNode, CHeliHealthDataNode) \
	X(GetHeliControl, CHeliControlDataNode, CHeliControlDataNode) \
	X(GetVehicleSteering, CVehicleSteeringDataNode, CVehicleSteeringDataNode) \
	X(GetEntityScriptGameState, CEntityScriptGameStateDataNode, CEntityScriptGameStateDataNode) \
	X(GetVehicleDamageStatus, CVehicleDamageStatusDataNode, CVehicleDamageStatusDataNode) \
	X(GetBoatState, BoatStateRecord, CBoatGameStateDataNode) \
	X(GetPedMovementGroup, CPedMovementGroupDataNode, CPedMovementGroupDataNode)


class SyncTreeBase
{
public:
	virtual ~SyncTreeBase() = default;

	virtual void Parse(SyncParseState& state) = 0;
	virtual void ParseCreate(SyncParseState& state) = 0;
	virtual bool Unparse(SyncUnparseState& state) = 0;
	virtual void Visit(const NodeVisitor& visitor) = 0;

	// The function runs on the tree's first record of that class with the
	// tree's mutex held, so it must not call back into the tree; false when
	// the tree holds none.
	virtual bool EditPedGameState(const std::function<void(CPedGameStateDataNode&)>& edit) = 0;
	virtual bool EditVehicleGameState(const std::function<void(CVehicleGameStateDataNode&)>& edit) = 0;

	virtual void GetPosition(float* position) = 0;
	// Asks for the lines of the records that GetPosition and the vehicle
	// state's seats read, for a walk of many trees that reads them soon; a
	// tree whose readings take its lock asks for nothing.
	virtual void PrefetchPosition() {}
	virtual const CDoorMovementDataNode* GetDoorMovement() = 0;
	virtual const CDoorScriptInfoDataNode* GetDoorScriptInfo() = 0;
	virtual const CDoorScriptGameStateDataNode* GetDoorScriptGameState() = 0;
	virtual const PlayerCameraRecord* GetPlayerCamera() = 0;
	virtual const CPlayerWantedAndLOSDataNode* GetPlayerWantedAndLOS() = 0;
	virtual const CPedGameStateDataNode* GetPedGameState() = 0;
	virtual uint64_t GetPedGameStateFrameIndex() = 0;
	virtual const CVehicleGameStateDataNode* GetVehicleGameState() = 0;
	virtual const CVehicleAppearanceDataNode* GetVehicleAppearance() = 0;
	virtual const CPedTaskTreeDataNode* GetPedTaskTree() = 0;
	virtual const CPlaneGameStateDataNode* GetPlaneGameState() = 0;
	virtual const CPlaneControlDataNode* GetPlaneControl() = 0;
	virtual const CTrainGameStateDataNode* GetTrainState() = 0;
	virtual const CPlayerGameStateDataNode* GetPlayerGameState() = 0;
	virtual const CPedHealthDataNode* GetPedHealth() = 0;
	virtual const CVehicleHealthDataNode* GetVehicleHealth() = 0;
	virtual const PedOrientationRecord* GetPedOrientation() = 0;
	virtual const CEntityOrientationDataNode* GetEntityOrientation() = 0;
	virtual const CObjectOrientationDataNode* GetObjectOrientation() = 0;
	virtual const AngularVelocityRecord* GetAngVelocity() = 0;
	virtual const CPhysicalVelocityDataNode* GetVelocity() = 0;
	virtual const AttachRecord* GetAttachment() = 0;
	virtual const CObjectGameStateDataNode* GetObjectGameState() = 0;
	virtual const ObjectDummyState* GetObjectDummyState() = 0;
	virtual const CHeliHealthDataNode* GetHeliHealth() = 0;
	virtual const CHeliControlDataNode* GetHeliControl() = 0;
	virtual const CVehicleSteeringDataNode* GetVehicleSteering() = 0;
	virtual const CEntityScriptGameStateDataNode* GetEntityScriptGameState() = 0;
	virtual const CVehicleDamageStatusDataNode* GetVehicleDamageStatus() = 0;
	virtual const BoatStateRecord* GetBoatState() = 0;
	virtual const CPedMovementGroupDataNode* GetPedMovementGroup() = 0;
	virtual void OnPositionNodeParsed() = 0;
	virtual bool GetPopulationType(uint32_t& populationType) = 0;
	virtual bool GetModelHash(uint32_t& modelHash) = 0;
	virtual bool GetScriptHash(uint32_t& scriptHash) = 0;
	virtual bool IsEntityVisible(bool& visible) = 0;
};

// A fresh tree for an entity type of the component's game (gta5: 0 to 13,
// rdr3: 0 to 29), or empty for any other type; each game's trees define it.
std::shared_ptr<SyncTreeBase> MakeSyncTree(int32_t entityType);
}
