/*
 * Describes at compile time how the records of each entity type nest, and binds the type numbers
 * to the resulting classes. Each shape goes as Root into SyncTree, whose accessors then depend on
 * which data classes the shape contains. KY_SYNC_TREE_TYPES is the one list of types: MakeSyncTree
 * and WriteTreeNode expand it into their switch cases, so a new row reaches both. The order of
 * members is part of the data format: a ped update in the tests has the presence bits of the state
 * group, its inner group and the game-state group in that order, then those of the leaves.
 */
#pragma once

// The thirteen gta5 tree shapes as types. Each row is a node in declaration
// order: Leaf<inclusion, presence, script gate, data class, inline bytes>;
// a group is Group<inclusion, presence, script gate, members...>. The seven
// vehicle trees share one skeleton with a few kind-specific places.

#include "stategta5/src/sync/SyncTreeAccessors.h"
#include "stateengine/src/sync/TreeShapes.h"

namespace ky::sync
{
// The numbers belong to a node's place in a tree, not to its data class.
// CPhysicalGameStateDataNode has script gate 0 in vehicles, peds, players and objects but 1 in
// pickups, and CPhysicalAttachDataNode likewise differs between vehicles and pickups, so a row
// copied from one tree to another may need other numbers. The byte count, by contrast, is the same
// wherever a class recurs. The data class need not be unique within a tree either: PedTaskGroup
// repeats the same leaf eight times, and there the position tells them apart.
template<int A, int B, int C, typename Data, size_t Bytes>
using Leaf = NodeWrapper<NodeIds<A, B, C, 1>, Data, Bytes>;

// X, Y and Z are the presence numbers of the three nested state groups, from the outer one
// inwards; a boat passes 87, 87, 87 and a helicopter 87, 127, 127. Each type list is appended at
// the end of its group, so the shared nodes keep their order, and None appends nothing. The lists
// are not interchangeable: the plane's game state goes in as KindState, after the vehicle task
// node, while those of the bike, boat, submarine and train go in as KindGameState, after the
// vehicle game state. An edit here changes all seven vehicle trees, and trailers with them.
template<int X, int Y, int Z, typename SecondCreation, typename KindGameState, typename KindState, typename KindControl>
using VehicleRoot = Group<127, 0, 0,
	GroupOf<1, 0, 0,
		List<Leaf<1, 0, 0, CVehicleCreationDataNode, 14>>,
		SecondCreation>,
	GroupOf<127, X, 0,
		List<Group<127, Y, 0,
			GroupOf<127, Z, 0,
				List<Leaf<127, 127, 0, CGlobalFlagsDataNode, 2>,
					Leaf<127, 127, 0, CDynamicEntityGameStateDataNode, 102>,
					Leaf<127, 127, 0, CPhysicalGameStateDataNode, 4>,
					Leaf<127, 127, 0, CVehicleGameStateDataNode, 57>>,
				KindGameState>,
			Group<127, 127, 1,
				Leaf<127, 127, 1, CEntityScriptGameStateDataNode, 1>,
				Leaf<127, 127, 1, CPhysicalScriptGameStateDataNode, 13>,
				Leaf<127, 127, 1, CVehicleScriptGameStateDataNode, 49>,
				Leaf<127, 127, 1, CEntityScriptInfoDataNode, 24>>>>,
		List<Leaf<127, 127, 0, CPhysicalAttachDataNode, 28>,
			Leaf<127, 127, 0, CVehicleAppearanceDataNode, 179>,
			Leaf<127, 127, 0, CVehicleDamageStatusDataNode, 34>,
			Leaf<127, 127, 0, CVehicleComponentReservationDataNode, 65>,
			Leaf<127, 127, 0, CVehicleHealthDataNode, 57>,
			Leaf<127, 127, 0, CVehicleTaskDataNode, 34>>,
		KindState>,
	Group<127, 86, 0,
		Leaf<87, 87, 0, CSectorDataNode, 4>,
		Leaf<87, 87, 0, CSectorPositionDataNode, 5>,
		Leaf<87, 87, 0, CEntityOrientationDataNode, 5>,
		Leaf<87, 87, 0, CPhysicalVelocityDataNode, 5>,
		Leaf<87, 87, 0, CVehicleAngVelocityDataNode, 4>,
		GroupOf<127, 86, 0,
			List<Leaf<86, 86, 0, CVehicleSteeringDataNode, 2>,
				Leaf<87, 87, 0, CVehicleControlDataNode, 28>,
				Leaf<127, 127, 0, CVehicleGadgetDataNode, 31>>,
			KindControl>>,
	Group<4, 0, 0,
		Leaf<4, 0, 0, CMigrationDataNode, 13>,
		Leaf<4, 0, 0, CPhysicalMigrationDataNode, 1>,
		Leaf<4, 0, 1, CPhysicalScriptMigrationDataNode, 1>,
		Leaf<4, 0, 0, CVehicleProximityMigrationDataNode, 36>>>;

using AutomobileCreation = List<Leaf<1, 0, 0, CAutomobileCreationDataNode, 2>>;

using CAutomobileSyncTree = SyncTree<VehicleRoot<127, 127, 127, AutomobileCreation, None, None, None>>;
using CBikeSyncTree = SyncTree<VehicleRoot<127, 127, 127, None, List<Leaf<127, 127, 0, CBikeGameStateDataNode, 1>>, None, None>>;
using CBoatSyncTree = SyncTree<VehicleRoot<87, 87, 87, None, List<Leaf<87, 87, 0, CBoatGameStateDataNode, 5>>, None, None>>;
using CHeliSyncTree = SyncTree<VehicleRoot<87, 127, 127, AutomobileCreation, None,
	List<Leaf<87, 87, 0, CHeliHealthDataNode, 16>>, List<Leaf<86, 86, 0, CHeliControlDataNode, 8>>>>;
using CPlaneSyncTree = SyncTree<VehicleRoot<127, 127, 127, None, None,
	List<Leaf<127, 127, 0, CPlaneGameStateDataNode, 52>>, List<Leaf<86, 86, 0, CPlaneControlDataNode, 7>>>>;
using CSubmarineSyncTree = SyncTree<VehicleRoot<87, 87, 87, None, List<Leaf<87, 87, 0, CSubmarineGameStateDataNode, 1>>, None,
	List<Leaf<86, 86, 0, CSubmarineControlDataNode, 4>>>>;
using CTrainSyncTree = SyncTree<VehicleRoot<127, 127, 127, None, List<Leaf<127, 127, 0, CTrainGameStateDataNode, 16>>, None, None>>;

// The migration group of the player and object trees.
using PhysicalMigrationGroup = Group<4, 0, 0,
	Leaf<4, 0, 0, CMigrationDataNode, 13>,
	Leaf<4, 0, 0, CPhysicalMigrationDataNode, 1>,
	Leaf<4, 0, 1, CPhysicalScriptMigrationDataNode, 1>>;

using PedTaskSpecific = Leaf<87, 87, 0, CPedTaskSpecificDataNode, 77>;

using PedTaskGroup = Group<127, 87, 0,
	Leaf<127, 127, 0, CPedTaskTreeDataNode, 28>,
	PedTaskSpecific, PedTaskSpecific, PedTaskSpecific, PedTaskSpecific,
	PedTaskSpecific, PedTaskSpecific, PedTaskSpecific, PedTaskSpecific>;

using PedGameStateGroup = Group<127, 127, 0,
	Leaf<127, 127, 0, CGlobalFlagsDataNode, 2>,
	Leaf<127, 127, 0, CDynamicEntityGameStateDataNode, 102>,
	Leaf<127, 127, 0, CPhysicalGameStateDataNode, 4>,
	Leaf<127, 127, 0, CPedGameStateDataNode, 103>,
	Leaf<127, 127, 0, CPedComponentReservationDataNode, 65>>;

using CPedSyncTree = SyncTree<Group<127, 0, 0,
	Group<1, 0, 0,
		Leaf<1, 0, 0, CPedCreationDataNode, 20>,
		Leaf<1, 0, 1, CPedScriptCreationDataNode, 1>>,
	Group<127, 87, 0,
		Group<127, 127, 0,
			PedGameStateGroup,
			Group<127, 127, 1,
				Leaf<127, 127, 1, CEntityScriptGameStateDataNode, 1>,
				Leaf<127, 127, 1, CPhysicalScriptGameStateDataNode, 13>,
				Leaf<127, 127, 1, CPedScriptGameStateDataNode, 114>,
				Leaf<127, 127, 1, CEntityScriptInfoDataNode, 24>>>,
		Leaf<127, 127, 1, CPedAttachDataNode, 22>,
		Leaf<127, 127, 0, CPedHealthDataNode, 17>,
		Leaf<87, 87, 0, CPedMovementGroupDataNode, 26>,
		Leaf<127, 127, 1, CPedAIDataNode, 9>,
		Leaf<87, 87, 0, CPedAppearanceDataNode, 141>>,
	Group<127, 87, 0,
		Leaf<87, 87, 0, CPedOrientationDataNode, 3>,
		Leaf<87, 87, 0, CPedMovementDataNode, 5>,
		PedTaskGroup,
		Leaf<87, 87, 0, CSectorDataNode, 4>,
		Leaf<87, 87, 0, CPedSectorPosMapNode, 12>,
		Leaf<87, 87, 0, CPedSectorPosNavMeshNode, 4>>,
	Group<5, 0, 0,
		Leaf<4, 0, 0, CMigrationDataNode, 13>,
		Leaf<4, 0, 0, CPhysicalMigrationDataNode, 1>,
		Leaf<4, 0, 1, CPhysicalScriptMigrationDataNode, 1>,
		Leaf<5, 0, 0, CPedInventoryDataNode, 316>,
		Leaf<4, 4, 1, CPedTaskSequenceDataNode, 1>>>>;

using CPlayerSyncTree = SyncTree<Group<127, 0, 0,
	Group<1, 0, 0,
		Leaf<1, 0, 0, CPlayerCreationDataNode, 128>>,
	Group<127, 86, 0,
		Group<127, 87, 0,
			PedGameStateGroup,
			Group<127, 87, 0,
				Leaf<127, 127, 1, CEntityScriptGameStateDataNode, 1>,
				Leaf<87, 87, 0, CPlayerGameStateDataNode, 104>>>,
		Leaf<127, 127, 1, CPedAttachDataNode, 22>,
		Leaf<127, 127, 0, CPedHealthDataNode, 17>,
		Leaf<87, 87, 0, CPedMovementGroupDataNode, 26>,
		Leaf<127, 127, 1, CPedAIDataNode, 9>,
		Leaf<87, 87, 0, CPlayerAppearanceDataNode, 560>,
		Leaf<86, 86, 0, CPlayerPedGroupDataNode, 19>,
		Leaf<86, 86, 0, CPlayerAmbientModelStreamingNode, 5>,
		Leaf<86, 86, 0, CPlayerGamerDataNode, 370>,
		Leaf<86, 86, 0, CPlayerExtendedGameStateNode, 20>>,
	Group<127, 86, 0,
		Leaf<87, 87, 0, CPedOrientationDataNode, 3>,
		Leaf<87, 87, 0, CPedMovementDataNode, 5>,
		PedTaskGroup,
		Leaf<87, 87, 0, CSectorDataNode, 4>,
		Leaf<87, 87, 0, CPlayerSectorPosNode, 13>,
		Leaf<86, 86, 0, CPlayerCameraDataNode, 24>,
		Leaf<86, 86, 0, CPlayerWantedAndLOSDataNode, 30>>,
	PhysicalMigrationGroup>>;

using CObjectSyncTree = SyncTree<Group<127, 0, 0,
	Group<1, 0, 0,
		Leaf<1, 0, 0, CObjectCreationDataNode, 30>>,
	Group<127, 127, 0,
		Group<127, 127, 0,
			Group<127, 127, 0,
				Leaf<127, 127, 0, CGlobalFlagsDataNode, 2>,
				Leaf<127, 127, 0, CDynamicEntityGameStateDataNode, 102>,
				Leaf<127, 127, 0, CPhysicalGameStateDataNode, 4>,
				Leaf<127, 127, 0, CObjectGameStateDataNode, 44>>,
			Group<127, 127, 1,
				Leaf<127, 127, 1, CEntityScriptGameStateDataNode, 1>,
				Leaf<127, 127, 1, CPhysicalScriptGameStateDataNode, 13>,
				Leaf<127, 127, 1, CObjectScriptGameStateDataNode, 12>,
				Leaf<127, 127, 1, CEntityScriptInfoDataNode, 24>>>,
		Leaf<127, 127, 0, CPhysicalAttachDataNode, 28>,
		Leaf<127, 127, 0, CPhysicalHealthDataNode, 19>>,
	Group<87, 87, 0,
		Leaf<87, 87, 0, CSectorDataNode, 4>,
		Leaf<87, 87, 0, CObjectSectorPosNode, 8>,
		Leaf<87, 87, 0, CObjectOrientationDataNode, 8>,
		Leaf<87, 87, 0, CPhysicalVelocityDataNode, 5>,
		Leaf<87, 87, 0, CPhysicalAngVelocityDataNode, 4>>,
	PhysicalMigrationGroup>>;

using CPickupSyncTree = SyncTree<Group<127, 0, 0,
	Group<1, 0, 0,
		Leaf<1, 0, 0, CPickupCreationDataNode, 66>>,
	Group<127, 127, 0,
		Group<127, 127, 0,
			Leaf<127, 127, 0, CGlobalFlagsDataNode, 2>,
			Leaf<127, 127, 0, CDynamicEntityGameStateDataNode, 102>>,
		Group<127, 127, 1,
			Leaf<127, 127, 1, CPickupScriptGameStateNode, 14>,
			Leaf<127, 127, 1, CPhysicalGameStateDataNode, 4>,
			Leaf<127, 127, 1, CEntityScriptGameStateDataNode, 1>,
			Leaf<127, 127, 1, CPhysicalScriptGameStateDataNode, 13>,
			Leaf<127, 127, 1, CEntityScriptInfoDataNode, 24>,
			Leaf<127, 127, 1, CPhysicalHealthDataNode, 19>>,
		Leaf<127, 127, 1, CPhysicalAttachDataNode, 28>>,
	Group<87, 87, 0,
		Leaf<87, 87, 0, CSectorDataNode, 4>,
		Leaf<87, 87, 0, CPickupSectorPosNode, 8>,
		Leaf<87, 87, 0, CEntityOrientationDataNode, 5>,
		Leaf<87, 87, 0, CPhysicalVelocityDataNode, 5>,
		Leaf<87, 87, 0, CPhysicalAngVelocityDataNode, 4>>,
	Group<4, 0, 0,
		Leaf<4, 0, 0, CMigrationDataNode, 13>,
		Leaf<4, 0, 1, CPhysicalMigrationDataNode, 1>,
		Leaf<4, 0, 1, CPhysicalScriptMigrationDataNode, 1>>>>;

using CPickupPlacementSyncTree = SyncTree<Group<127, 0, 0,
	Leaf<1, 0, 0, CPickupPlacementCreationDataNode, 54>,
	Leaf<4, 0, 0, CMigrationDataNode, 13>,
	Leaf<127, 127, 0, CGlobalFlagsDataNode, 2>,
	Leaf<127, 127, 0, CPickupPlacementStateDataNode, 7>>>;

using CDoorSyncTree = SyncTree<Group<127, 0, 0,
	Group<1, 0, 0,
		Leaf<1, 0, 0, CDoorCreationDataNode, 17>>,
	Group<127, 127, 0,
		Leaf<127, 127, 0, CGlobalFlagsDataNode, 2>,
		Leaf<127, 127, 1, CDoorScriptInfoDataNode, 28>,
		Leaf<127, 127, 1, CDoorScriptGameStateDataNode, 8>>,
	Leaf<86, 86, 0, CDoorMovementDataNode, 2>,
	Group<4, 0, 0,
		Leaf<4, 0, 0, CMigrationDataNode, 13>,
		Leaf<4, 0, 1, CPhysicalScriptMigrationDataNode, 1>>>>;

// Entity types 0 to 13 in order; 12 (Trailer) uses the automobile tree.
#define KY_SYNC_TREE_TYPES(X) \
	X(0, "Automobile", CAutomobileSyncTree) \
	X(1, "Bike", CBikeSyncTree) \
	X(2, "Boat", CBoatSyncTree) \
	X(3, "Door", CDoorSyncTree) \
	X(4, "Heli", CHeliSyncTree) \
	X(5, "Object", CObjectSyncTree) \
	X(6, "Ped", CPedSyncTree) \
	X(7, "Pickup", CPickupSyncTree) \
	X(8, "PickupPlacement", CPickupPlacementSyncTree) \
	X(9, "Plane", CPlaneSyncTree) \
	X(10, "Submarine", CSubmarineSyncTree) \
	X(11, "Player", CPlayerSyncTree) \
	X(12, "Trailer", CAutomobileSyncTree) \
	X(13, "Train", CTrainSyncTree)
}
