#pragma once

// The bytes each rdr3 node class keeps inside its wrapper. A wrapper holds
// its bytes in place up to this size and takes the heap for a longer body,
// up to the 1024 bytes of a 13-bit length, so no body is ever cut; what is
// in place is paid by every entity whether its owner sends much or not.
//
// The sizes are what a node's longest body needs as the parse sizes it
// (bits / 8 + 1): for a class whose fields the server reads, its layout's
// longest path (Rdr3NodePrograms.h, or the gta5 layout it shares); for a
// class of a gta5 name kept as raw bits, the gta5 tree's size of that class;
// every other class (the opaque rdr3 classes and the unnamed nodes of the
// ped, player and type 0 and 21 trees) keeps kOpaqueNodeBytes.

#include "staterdr3/src/sync/Rdr3DataNodes.h"

#include <cstddef>

namespace ky::sync::rdr3
{
constexpr size_t kOpaqueNodeBytes = 16;

template<typename Data>
inline constexpr size_t kNodeBytes = kOpaqueNodeBytes;

// Class, bytes in place.
#define KY_RDR3_NODE_BYTES(X) \
	/* Read with an rdr3 layout: its longest body in bits, then bytes. */ \
	X(CVehicleCreationDataNode, 5) /* 36 bits */ \
	X(CPedCreationInfoDataNode, 5) /* 36 */ \
	X(CPlayerModelDataNode, 5) /* 32 */ \
	X(CDoorCreationDataNode, 16) /* 125 */ \
	X(CPropSetCreationDataNode, 34) /* 264 */ \
	X(CWorldProjectileDataNode, 11) /* 87 */ \
	X(CHerdPositionNode, 6) /* 45 */ \
	X(CBoatGameStateDataNode, 21) /* 162 */ \
	X(CPhysicalGameStateDataNode, 1) /* 7 */ \
	X(CVehicleSteeringDataNode, 2) /* 10 */ \
	X(CPedHeadingDataNode, 3) /* 16 */ \
	X(CPlayerCameraStateDataNode, 11) /* 80 */ \
	/* Read with the gta5 layout: the gta5 size. */ \
	X(CSectorDataNode, 4) \
	X(CObjectSectorDataNode, 4) \
	X(CSectorPositionDataNode, 5) \
	X(CObjectSectorPosNode, 8) \
	X(CEntityOrientationDataNode, 5) \
	X(CPhysicalVelocityDataNode, 5) \
	X(CVehicleAngVelocityDataNode, 4) \
	X(CPhysicalAngVelocityDataNode, 4) \
	X(CEntityScriptInfoDataNode, 24) \
	/* Kept as raw bits under a gta5 name: the gta5 size. */ \
	X(CAutomobileCreationDataNode, 2) \
	X(CBikeGameStateDataNode, 1) \
	X(CDoorMovementDataNode, 2) \
	X(CDynamicEntityGameStateDataNode, 102) \
	X(CEntityScriptGameStateDataNode, 1) \
	X(CGlobalFlagsDataNode, 2) \
	X(CHeliControlDataNode, 8) \
	X(CHeliHealthDataNode, 16) \
	X(CMigrationDataNode, 13) \
	X(CObjectCreationDataNode, 30) \
	X(CObjectScriptGameStateDataNode, 12) \
	X(CPhysicalAttachDataNode, 28) \
	X(CPhysicalHealthDataNode, 19) \
	X(CPhysicalMigrationDataNode, 1) \
	X(CPhysicalScriptGameStateDataNode, 13) \
	X(CPhysicalScriptMigrationDataNode, 1) \
	X(CPickupCreationDataNode, 66) \
	X(CPickupPlacementCreationDataNode, 54) \
	X(CPickupPlacementStateDataNode, 7) \
	X(CPickupScriptGameStateNode, 14) \
	X(CPickupSectorPosNode, 8) \
	X(CPlaneControlDataNode, 7) \
	X(CSubmarineControlDataNode, 4) \
	X(CSubmarineGameStateDataNode, 1) \
	X(CTrainGameStateDataNode, 16) \
	X(CVehicleAppearanceDataNode, 179) \
	X(CVehicleComponentReservationDataNode, 65) \
	X(CVehicleControlDataNode, 28) \
	X(CVehicleDamageStatusDataNode, 34) \
	X(CVehicleGadgetDataNode, 31) \
	X(CVehicleGameStateDataNode, 57) \
	X(CVehicleHealthDataNode, 57) \
	X(CVehicleProximityMigrationDataNode, 36) \
	X(CVehicleScriptGameStateDataNode, 49) \
	X(CVehicleTaskDataNode, 34)

#define KY_RDR3_SPECIALIZE_NODE_BYTES(name, bytes) \
	template<> \
	inline constexpr size_t kNodeBytes<name> = bytes;
KY_RDR3_NODE_BYTES(KY_RDR3_SPECIALIZE_NODE_BYTES)
#undef KY_RDR3_SPECIALIZE_NODE_BYTES
}
