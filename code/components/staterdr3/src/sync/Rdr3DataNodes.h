#pragma once

// The decoded records of the rdr3 data nodes. The classes the rdr3 trees
// read as the gta5 ones do (sector, sector position, orientation, velocity,
// angular velocity, script info, object sector position) are the gta5
// records themselves and are not declared here; every other class of the
// rdr3 trees is declared in ky::sync::rdr3, so a gta5 class of the same name
// never lends it its layout. Records start zero-filled; the wire layouts are
// in Rdr3NodePrograms.h.

#include "stateengine/src/sync/DataNodes.h"

#include <cstdint>

namespace ky::sync::rdr3
{
// Creation nodes whose fields the accessors answer with.
struct CVehicleCreationDataNode
{
	uint32_t modelHash = 0;
	uint32_t popType = 0;
};

// The same members as the vehicle's, read in the other order.
struct CPedCreationInfoDataNode
{
	uint32_t modelHash = 0;
	uint32_t popType = 0;
};

struct CPlayerModelDataNode
{
	uint32_t modelHash = 0;
};

struct CDoorCreationDataNode
{
	float positionX = 0;
	float positionY = 0;
	float positionZ = 0;
};

struct CPropSetCreationDataNode
{
	uint32_t hash = 0;
	bool hasShortValue = false;
	int16_t shortValue = 0;
	bool atOrigin = false;
	float positionX = 0;
	float positionY = 0;
	float positionZ = 0;
	uint8_t value4 = 0;
	float angle = 0;
	float distance = 0;
	uint8_t value3 = 0;
	bool flag = false;
	bool hasLink = false;
	int16_t objectId = 0;
	uint32_t linkValue = 0;
	bool hasLinkSub = false;
	uint8_t linkSub = 0;
};

// Positions: a sector and the position inside it.
struct CWorldProjectileDataNode
{
	uint32_t sectorX = 0;
	uint32_t sectorY = 0;
	uint32_t sectorZ = 0;
	float positionX = 0;
	float positionY = 0;
	float positionZ = 0;
};

// The layout of the sector node.
struct CObjectSectorDataNode : CSectorDataNode
{
};

struct CHerdPositionNode
{
	float values[3] = {};
};

// State nodes.
struct CBoatGameStateDataNode
{
	bool positionsFlag = false;
	float unitValue = 0;
	bool unitValueFlag = false;
};

struct CPhysicalGameStateDataNode
{
	bool flag1 = false;
	bool flag2 = false;
	bool flag3 = false;
	bool hasValue = false;
	uint32_t value = 0;
};

struct CVehicleSteeringDataNode : ky::sync::CVehicleSteeringDataNode
{
};

// Kept as raw bits: its members keep the values the tree was made with.
struct CVehicleGameStateDataNode : ky::sync::CVehicleGameStateDataNode
{
};

struct CPedHeadingDataNode
{
	float currentHeading = 0;
	float desiredHeading = 0;
};

// Mode 1 is a free camera at `position`, 2 a camera at `offset` from the
// player, 0 the plain follow camera.
struct CPlayerCameraStateDataNode
{
	uint32_t mode = 0;
	float positionX = 0;
	float positionY = 0;
	float positionZ = 0;
	float offsetX = 0;
	float offsetY = 0;
	float offsetZ = 0;
	float angleX = 0;
	float angleZ = 0;
};

// Nodes kept as raw bits only: those of the gta5 names first, then the
// rdr3 classes, then the one class of the unnamed nodes of the ped, player
// and type 0 and 21 trees.
#define KY_RDR3_RAW_NODES(X) \
	X(CAutomobileCreationDataNode) \
	X(CBikeGameStateDataNode) \
	X(CDoorMovementDataNode) \
	X(CDynamicEntityGameStateDataNode) \
	X(CEntityScriptGameStateDataNode) \
	X(CGlobalFlagsDataNode) \
	X(CHeliControlDataNode) \
	X(CHeliHealthDataNode) \
	X(CMigrationDataNode) \
	X(CObjectCreationDataNode) \
	X(CObjectScriptGameStateDataNode) \
	X(CPhysicalAttachDataNode) \
	X(CPhysicalHealthDataNode) \
	X(CPhysicalMigrationDataNode) \
	X(CPhysicalScriptGameStateDataNode) \
	X(CPhysicalScriptMigrationDataNode) \
	X(CPickupCreationDataNode) \
	X(CPickupPlacementCreationDataNode) \
	X(CPickupPlacementStateDataNode) \
	X(CPickupScriptGameStateNode) \
	X(CPickupSectorPosNode) \
	X(CPlaneControlDataNode) \
	X(CSubmarineControlDataNode) \
	X(CSubmarineGameStateDataNode) \
	X(CTrainGameStateDataNode) \
	X(CVehicleAppearanceDataNode) \
	X(CVehicleComponentReservationDataNode) \
	X(CVehicleControlDataNode) \
	X(CVehicleDamageStatusDataNode) \
	X(CVehicleGadgetDataNode) \
	X(CVehicleHealthDataNode) \
	X(CVehicleProximityMigrationDataNode) \
	X(CVehicleScriptGameStateDataNode) \
	X(CVehicleTaskDataNode) \
	X(CAnimSceneCreationDataNode) \
	X(CAnimSceneFrequentDataNode) \
	X(CAnimSceneInfrequentDataNode) \
	X(CCombatDirectorCreateUpdateDataNode) \
	X(CDoorDamageDataNode) \
	X(CDraftVehControlDataNode) \
	X(CDraftVehCreationDataNode) \
	X(CDraftVehGameStateDataNode) \
	X(CDraftVehHorseGameStateDataNode) \
	X(CDraftVehHorseHealthDataNode) \
	X(CGroupScenarioCreationDataNode) \
	X(CGroupScenarioEntitiesDataNode) \
	X(CGroupScenarioFrequentDataNode) \
	X(CGuardZoneGuardDataNode) \
	X(CGuardZonePointOfInterestFinderDataNode) \
	X(CGuardZoneStateDataNode) \
	X(CGuardzoneCreateDataNode) \
	X(CHerdGameDataNode) \
	X(CHerdMemberDataNode) \
	X(CIncidentCreateDataNode) \
	X(CIncidentCrimeSceneDataNode) \
	X(CIncidentDispatchDataNode) \
	X(CIncidentOrderDataNode) \
	X(CIncidentPointOfInterestFinderDataNode) \
	X(CIncidentStateDataNode) \
	X(CObjectAITaskDataNode) \
	X(CPedGroupCreateDataNode) \
	X(CProjectileAttachNode) \
	X(CProjectileCreationDataNode) \
	X(CPropSetGameStateDataNode) \
	X(CPropSetUncommonGameStateDataNode) \
	X(CStatsTrackerGameStateDataNode) \
	X(CTrainControlDataNode) \
	X(CTrainGameStateUncommonDataNode) \
	X(CVehicleCommonDataNode) \
	X(CWorldStateBaseDataNode) \
	X(DataNode_1435929e0) \
	X(DataNode_143592b70) \
	X(DataNode_143592d00) \
	X(DataNode_143592e90) \
	X(DataNode_143594478) \
	X(DataNode_143594ab8) \
	X(DataNode_143594dd8) \
	X(DataNode_143595bf0) \
	X(DataNode_14359bef0) \
	X(DataNode_14359c080) \
	X(DataNode_14359c210) \
	X(DataNode_14359c3a0) \
	X(DataNode_1435a0a20) \
	X(DataNode_1435a1e78) \
	X(DataNode_1435a2010) \
	X(DataNode_1435a21a0) \
	X(DataNode_1435a2330) \
	X(DataNode_1435a24c0) \
	X(DataNode_1435a2658) \
	X(CPedFamilyNode)

#define KY_RDR3_DECLARE_RAW_NODE(name) \
	struct name \
	{ \
	};
KY_RDR3_RAW_NODES(KY_RDR3_DECLARE_RAW_NODE)
#undef KY_RDR3_DECLARE_RAW_NODE
}
