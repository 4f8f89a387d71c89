/*
 * Composes sync trees at compile time: SyncTree<Root, Answers> pairs a root shape, which fixes the
 * nodes and their order in the body, with an answers struct, which maps a question such as
 * Position or ScriptHash to a node type, a node field or a position rule. An answer relies on its
 * root holding the node it names, so the two change together. The masks are sets of bits: 87 is 64
 * + 16 + 4 + 2 + 1, and 86 is the same without the 1, the only inclusion bit of leaves such as
 * CVehicleCreationDataNode. KY_RDR3_TREE_TYPES then binds the finished trees to entity type
 * numbers.
 */
#pragma once

// The 28 rdr3 tree shapes as types, with the answer table of each. A node is
// Leaf<inclusion, presence, script gate, node class>, a group
// Group<inclusion, presence, script gate, members...> (TreeShapes.h); the
// children of a group are in body order. The eight vehicle trees share one
// skeleton with kind-specific places, and the ped, player and type 0 and 21
// trees share their game-state and frequent groups.

#include "staterdr3/src/sync/Rdr3SyncTree.h"

namespace ky::sync::rdr3
{
using GlobalFlags = Leaf<127, 127, 0, CGlobalFlagsDataNode>;
using Migration = Leaf<4, 0, 0, CMigrationDataNode>;
using ScriptInfo = Leaf<87, 87, 0, CEntityScriptInfoDataNode>;
using Sector = Leaf<87, 87, 0, CSectorDataNode>;
using SectorPos = Leaf<87, 87, 0, CSectorPositionDataNode>;

// StateTag: presence of the state group (root child 2); GameStateTag: the
// two parents above the game-state nodes.
template<typename MoreCreation, int StateTag, int GameStateTag, typename KindGameState, typename KindState, typename KindControl,
	typename KindMotion>
using VehicleRoot = Group<127, 0, 0,
	GroupOf<1, 0, 0,
		List<Leaf<1, 0, 0, CVehicleCreationDataNode>>,
		MoreCreation>,
	GroupOf<127, StateTag, 0,
		List<Group<127, GameStateTag, 0,
				GroupOf<127, GameStateTag, 0,
					List<GlobalFlags,
						Leaf<127, 127, 0, CDynamicEntityGameStateDataNode>,
						Leaf<127, 127, 0, CPhysicalGameStateDataNode>,
						Leaf<127, 127, 0, CVehicleGameStateDataNode>>,
					KindGameState>,
				Group<127, 127, 1,
					Leaf<127, 127, 1, CEntityScriptGameStateDataNode>,
					Leaf<127, 127, 1, CPhysicalScriptGameStateDataNode>,
					Leaf<127, 127, 1, CVehicleScriptGameStateDataNode>,
					Leaf<127, 127, 1, CEntityScriptInfoDataNode>>>,
			Leaf<127, 127, 0, CPhysicalAttachDataNode>,
			Leaf<127, 127, 0, CVehicleAppearanceDataNode>,
			Leaf<127, 127, 0, CVehicleCommonDataNode>,
			Leaf<127, 127, 0, CVehicleDamageStatusDataNode>,
			Leaf<127, 127, 0, CVehicleComponentReservationDataNode>,
			Leaf<127, 127, 0, DataNode_143594ab8>,
			Leaf<127, 127, 0, CVehicleHealthDataNode>,
			Leaf<87, 87, 0, CVehicleTaskDataNode>>,
		KindState>,
	GroupOf<127, 86, 0,
		List<Sector,
			SectorPos,
			Leaf<87, 87, 0, CEntityOrientationDataNode>,
			Leaf<87, 87, 0, CPhysicalVelocityDataNode>,
			Leaf<87, 87, 0, CVehicleAngVelocityDataNode>,
			GroupOf<127, 86, 0,
				List<Leaf<86, 86, 0, CVehicleSteeringDataNode>,
					Leaf<87, 87, 0, CVehicleControlDataNode>,
					Leaf<127, 127, 0, CVehicleGadgetDataNode>>,
				KindControl>>,
		KindMotion>,
	Group<4, 0, 0,
		Migration,
		Leaf<4, 0, 0, CPhysicalMigrationDataNode>,
		Leaf<4, 0, 1, CPhysicalScriptMigrationDataNode>,
		Leaf<4, 0, 0, CVehicleProximityMigrationDataNode>>>;

using AutomobileCreation = List<Leaf<1, 0, 0, CAutomobileCreationDataNode>>;

using AutomobileRoot = VehicleRoot<AutomobileCreation, 87, 127, None, None, None, None>;
using BikeRoot = VehicleRoot<None, 87, 127, List<Leaf<127, 127, 0, CBikeGameStateDataNode>>, None, None, None>;
using BoatRoot = VehicleRoot<None, 87, 87, List<Leaf<87, 87, 0, CBoatGameStateDataNode>>, None, None, None>;
using HeliRoot = VehicleRoot<AutomobileCreation, 86, 127, None, List<Leaf<86, 86, 0, CHeliHealthDataNode>>,
	List<Leaf<86, 86, 0, CHeliControlDataNode>>, None>;
using PlaneRoot = VehicleRoot<None, 87, 127, None, List<Leaf<127, 127, 0, DataNode_1435a0a20>>, List<Leaf<86, 86, 0, CPlaneControlDataNode>>, None>;
using SubmarineRoot = VehicleRoot<None, 87, 87, List<Leaf<87, 87, 0, CSubmarineGameStateDataNode>>, None,
	List<Leaf<86, 86, 0, CSubmarineControlDataNode>>, None>;
using TrainRoot = VehicleRoot<None, 87, 127,
	List<Leaf<127, 127, 0, CTrainGameStateUncommonDataNode>, Leaf<127, 127, 0, CTrainGameStateDataNode>, Leaf<127, 127, 0, CTrainControlDataNode>>,
	None, None, None>;
using DraftVehRoot = VehicleRoot<List<Leaf<1, 0, 0, CAutomobileCreationDataNode>, Leaf<1, 0, 0, CDraftVehCreationDataNode>>, 86, 127, None,
	List<Leaf<127, 127, 0, CDraftVehGameStateDataNode>, Leaf<127, 127, 0, CDraftVehHorseGameStateDataNode>,
		Leaf<86, 86, 0, CDraftVehHorseHealthDataNode>>,
	None, List<Leaf<87, 87, 0, CDraftVehControlDataNode>>>;

using DoorRoot = Group<127, 0, 0,
	Group<1, 0, 0, Leaf<1, 0, 0, CDoorCreationDataNode>>,
	Group<127, 127, 0, GlobalFlags, Leaf<127, 127, 0, CDoorDamageDataNode>>,
	Group<127, 127, 0, Leaf<127, 127, 0, CDoorMovementDataNode>>,
	Group<4, 0, 0, Migration, Leaf<4, 0, 1, CPhysicalScriptMigrationDataNode>>>;

using ObjectRoot = Group<127, 0, 0,
	Group<1, 0, 0, Leaf<1, 0, 0, CObjectCreationDataNode>>,
	Group<127, 127, 0,
		Leaf<127, 127, 0, DataNode_143594478>,
		Group<127, 127, 0,
			Group<127, 127, 0,
				GlobalFlags,
				Leaf<127, 127, 0, CDynamicEntityGameStateDataNode>,
				Leaf<127, 127, 0, CPhysicalGameStateDataNode>,
				Leaf<127, 127, 0, DataNode_143594dd8>,
				Leaf<127, 127, 0, CObjectAITaskDataNode>,
				Leaf<127, 127, 0, CObjectAITaskDataNode>,
				Leaf<127, 127, 0, DataNode_143594ab8>>,
			Group<127, 127, 1,
				Leaf<127, 127, 1, CEntityScriptGameStateDataNode>,
				Leaf<127, 127, 1, CPhysicalScriptGameStateDataNode>,
				Leaf<127, 127, 1, CEntityScriptInfoDataNode>,
				Leaf<127, 127, 1, CObjectScriptGameStateDataNode>>>,
		Leaf<127, 127, 0, CPhysicalAttachDataNode>>,
	Group<87, 87, 0,
		Leaf<87, 87, 0, CObjectSectorDataNode>,
		Leaf<87, 87, 0, CObjectSectorPosNode>,
		Leaf<87, 87, 0, CEntityOrientationDataNode>,
		Leaf<87, 87, 0, CPhysicalVelocityDataNode>,
		Leaf<87, 87, 0, CPhysicalAngVelocityDataNode>>,
	Group<4, 0, 0, Migration, Leaf<4, 0, 0, CPhysicalMigrationDataNode>, Leaf<4, 0, 1, CPhysicalScriptMigrationDataNode>>>;

using PickupRoot = Group<127, 0, 0,
	Group<1, 0, 0, Leaf<1, 0, 0, CPickupCreationDataNode>>,
	Group<127, 127, 0,
		Group<127, 127, 0, GlobalFlags, Leaf<127, 127, 0, CDynamicEntityGameStateDataNode>>,
		Group<127, 127, 1,
			Leaf<127, 127, 1, CEntityScriptInfoDataNode>,
			Leaf<127, 127, 1, CPickupScriptGameStateNode>,
			Leaf<127, 127, 1, CPhysicalGameStateDataNode>,
			Leaf<127, 127, 1, CEntityScriptGameStateDataNode>,
			Leaf<127, 127, 1, CPhysicalScriptGameStateDataNode>,
			Leaf<127, 127, 1, CPhysicalHealthDataNode>>,
		Leaf<127, 127, 0, CPhysicalAttachDataNode>>,
	Group<87, 87, 0,
		Sector,
		Leaf<87, 87, 0, CPickupSectorPosNode>,
		Leaf<87, 87, 0, CEntityOrientationDataNode>,
		Leaf<87, 87, 0, CPhysicalVelocityDataNode>,
		Leaf<87, 87, 0, CPhysicalAngVelocityDataNode>>,
	Group<4, 0, 0, Migration, Leaf<4, 0, 1, CPhysicalMigrationDataNode>, Leaf<4, 0, 1, CPhysicalScriptMigrationDataNode>>>;

using PickupPlacementRoot = Group<127, 0, 0,
	Leaf<1, 0, 0, CPickupPlacementCreationDataNode>, Migration, GlobalFlags, Leaf<127, 127, 0, CPickupPlacementStateDataNode>>;

using StatsTrackerRoot = Group<127, 127, 0, Leaf<127, 127, 0, CStatsTrackerGameStateDataNode>>;

using PropSetRoot = Group<127, 0, 0,
	Leaf<1, 0, 0, CPropSetCreationDataNode>, ScriptInfo, Migration, GlobalFlags,
	Leaf<127, 127, 0, CPropSetGameStateDataNode>, Leaf<127, 127, 0, CPropSetUncommonGameStateDataNode>>;

// The anim-scene and group-scenario shape.
template<typename Creation, typename Infrequent, typename Frequent>
using SceneRoot = Group<127, 0, 0,
	Group<87, 0, 0, Leaf<1, 0, 0, Creation>, ScriptInfo>,
	Group<127, 127, 0, GlobalFlags, Leaf<127, 127, 0, Infrequent>>,
	Group<86, 86, 0, Leaf<86, 86, 0, Frequent>>,
	Group<4, 0, 0, Migration>>;

using HerdRoot = Group<127, 0, 0,
	Migration, ScriptInfo, GlobalFlags,
	Leaf<87, 87, 0, CHerdGameDataNode>, Leaf<87, 87, 0, CHerdMemberDataNode>, Leaf<87, 87, 0, CHerdPositionNode>>;

using WorldStateRoot = Group<127, 87, 0, Leaf<87, 87, 0, CWorldStateBaseDataNode>, GlobalFlags>;

using WorldProjectileRoot = Group<127, 0, 0,
	Group<1, 0, 0, Leaf<1, 0, 0, CProjectileCreationDataNode>>,
	Group<127, 87, 0, GlobalFlags, Leaf<87, 87, 0, CProjectileAttachNode>>,
	Group<87, 87, 0, Leaf<87, 87, 0, CWorldProjectileDataNode>>,
	Group<4, 0, 0, Migration>>;

// The script info, migration and flags nodes that close several flat trees.
using ClosingNodes = List<ScriptInfo, Migration, GlobalFlags>;

using IncidentRoot = GroupOf<127, 0, 0,
	List<Leaf<1, 0, 0, CIncidentCreateDataNode>,
		Leaf<127, 127, 0, CIncidentStateDataNode>,
		Leaf<127, 127, 0, CIncidentCrimeSceneDataNode>,
		Leaf<127, 127, 0, CIncidentPointOfInterestFinderDataNode>,
		Leaf<127, 127, 0, CIncidentDispatchDataNode>>,
	Repeat<15, Leaf<127, 127, 0, CIncidentOrderDataNode>>,
	ClosingNodes>;

using GuardZoneRoot = GroupOf<127, 0, 0,
	List<Leaf<1, 0, 0, CGuardzoneCreateDataNode>, Leaf<127, 127, 0, CGuardZoneStateDataNode>, Leaf<127, 127, 0, CGuardZoneGuardDataNode>>,
	Repeat<4, Leaf<127, 127, 0, CGuardZonePointOfInterestFinderDataNode>>,
	Repeat<4, Leaf<127, 127, 0, DataNode_143595bf0>>,
	ClosingNodes>;

using PedGroupRoot = Group<127, 0, 0,
	Leaf<1, 0, 0, CPedGroupCreateDataNode>, GlobalFlags,
	Leaf<127, 127, 0, DataNode_1435929e0>, Leaf<127, 127, 0, DataNode_143592b70>,
	Leaf<127, 127, 0, DataNode_143592e90>, Leaf<127, 127, 0, DataNode_143592d00>,
	Leaf<127, 127, 0, CEntityScriptInfoDataNode>, Migration>;

using CombatDirectorRoot = Group<127, 0, 0,
	Leaf<87, 87, 0, CCombatDirectorCreateUpdateDataNode>,
	Leaf<87, 87, 0, DataNode_14359bef0>, Leaf<87, 87, 0, DataNode_14359c080>,
	Leaf<87, 87, 0, DataNode_14359c210>, Leaf<87, 87, 0, DataNode_14359c3a0>,
	Sector, SectorPos, Migration, GlobalFlags>;

using Root1435a1e78 = Group<127, 0, 0,
	Leaf<87, 87, 0, DataNode_1435a1e78>, Leaf<87, 87, 0, DataNode_1435a2010>,
	Leaf<87, 87, 0, DataNode_1435a21a0>, Leaf<87, 87, 0, DataNode_1435a2330>,
	Sector, SectorPos, Migration, GlobalFlags>;

using Root1435a24c0 = Group<127, 0, 0,
	Leaf<1, 0, 0, DataNode_1435a24c0>, Leaf<127, 127, 0, DataNode_1435a2658>, Migration, GlobalFlags>;

// The ped, player and type 0 and 21 trees. Their unnamed nodes are kept as
// raw bits, all of one class.
template<int A, int B, int C>
using PedLeaf = Leaf<A, B, C, CPedFamilyNode>;

using GameStateGroup = GroupOf<127, 127, 0,
	Repeat<2, PedLeaf<127, 127, 0>>,
	List<Leaf<127, 127, 0, CPhysicalGameStateDataNode>>,
	Repeat<8, PedLeaf<127, 127, 0>>>;

// What the three state groups hold after their game-state parent.
using PedStateNodes = List<
	PedLeaf<127, 127, 1>,
	GroupOf<127, 127, 0, Repeat<3, PedLeaf<127, 127, 0>>>,
	Group<87, 87, 0, PedLeaf<87, 87, 0>, PedLeaf<87, 87, 0>>,
	PedLeaf<87, 87, 0>,
	PedLeaf<127, 127, 0>,
	PedLeaf<86, 86, 0>>;

// The start of the frequent group, the player's included: heading,
// velocity, six nodes of one class, the sector and the position in it.
using FrequentNodes = List<
	PedLeaf<87, 87, 0>,
	Leaf<87, 87, 0, CPedHeadingDataNode>,
	Leaf<87, 87, 0, CPhysicalVelocityDataNode>,
	PedLeaf<87, 87, 0>,
	GroupOf<87, 87, 0, Repeat<6, PedLeaf<87, 87, 0>>>,
	Sector,
	SectorPos>;

using FrequentGroup = GroupOf<87, 87, 0, FrequentNodes, Repeat<2, PedLeaf<87, 87, 0>>>;

using PedRoot = Group<127, 0, 0,
	Group<1, 0, 0, Leaf<1, 0, 0, CPedCreationInfoDataNode>, PedLeaf<1, 0, 1>>,
	GroupOf<127, 86, 0,
		List<Group<127, 127, 0,
			GameStateGroup,
			GroupOf<127, 127, 1, Repeat<4, PedLeaf<127, 127, 1>>, List<Leaf<127, 127, 1, CEntityScriptInfoDataNode>>>>>,
		PedStateNodes,
		Repeat<8, PedLeaf<87, 87, 0>>,
		List<PedLeaf<87, 87, 1>>>,
	FrequentGroup,
	Group<5, 0, 0, PedLeaf<4, 0, 0>, PedLeaf<4, 0, 0>, PedLeaf<4, 0, 1>, PedLeaf<5, 0, 0>, PedLeaf<4, 0, 1>>>;

using PlayerRoot = Group<127, 0, 0,
	Group<1, 0, 0, PedLeaf<1, 0, 0>>,
	GroupOf<127, 86, 0,
		List<Group<127, 87, 0,
			GameStateGroup,
			Group<127, 87, 0, PedLeaf<127, 127, 1>, PedLeaf<87, 87, 0>, PedLeaf<87, 87, 0>, PedLeaf<87, 87, 0>>>>,
		PedStateNodes,
		List<PedLeaf<87, 87, 0>, Leaf<87, 87, 0, CPlayerModelDataNode>, PedLeaf<87, 87, 0>, PedLeaf<86, 86, 0>>,
		Repeat<9, PedLeaf<87, 87, 0>>,
		Repeat<5, PedLeaf<87, 87, 0>>,
		List<PedLeaf<87, 87, 0>, PedLeaf<87, 87, 1>, PedLeaf<87, 87, 0>>>,
	GroupOf<87, 86, 0, FrequentNodes, List<Leaf<86, 86, 0, CPlayerCameraStateDataNode>, PedLeaf<86, 86, 0>, PedLeaf<86, 86, 0>>>,
	Group<4, 0, 0, PedLeaf<4, 0, 0>, PedLeaf<4, 0, 0>, PedLeaf<4, 0, 1>>>;

using PedLikeRoot = Group<127, 0, 0,
	Group<1, 0, 0, PedLeaf<1, 0, 0>>,
	GroupOf<127, 86, 0,
		List<Group<127, 127, 0,
			GameStateGroup,
			GroupOf<127, 127, 0,
				Repeat<4, PedLeaf<127, 127, 1>>,
				List<Leaf<127, 127, 1, CEntityScriptInfoDataNode>, PedLeaf<127, 127, 0>, PedLeaf<127, 127, 1>>>>>,
		PedStateNodes,
		Repeat<4, PedLeaf<87, 87, 0>>>,
	FrequentGroup,
	Group<4, 0, 0, PedLeaf<4, 0, 0>, PedLeaf<4, 0, 0>, PedLeaf<4, 0, 1>, PedLeaf<4, 0, 1>>>;

// The answer tables (see Rdr3SyncTree.h).
struct VehicleAnswers : NoAnswers
{
	using Position = SectorPosition<CSectorDataNode, CSectorPositionDataNode>;
	using GetVehicleGameState = CVehicleGameStateDataNode;
	using GetEntityOrientation = CEntityOrientationDataNode;
	using GetAngVelocity = CVehicleAngVelocityDataNode;
	using GetVelocity = CPhysicalVelocityDataNode;
	using GetVehicleSteering = CVehicleSteeringDataNode;
	using PopulationType = Field<&CVehicleCreationDataNode::popType>;
	using ModelHash = Field<&CVehicleCreationDataNode::modelHash>;
	using ScriptHash = Field<&CEntityScriptInfoDataNode::scriptHash>;
};

// Keeps the vehicle answers and adds the boat state. The addition can't move up into
// VehicleAnswers, because CBoatGameStateDataNode stands in BoatRoot alone: it is the KindGameState
// list there, placed after CVehicleGameStateDataNode in the inner game-state group, while the
// other seven vehicle roots hold no such node. A further kind-specific answer would follow the
// same pattern, a small struct derived from VehicleAnswers and paired with that kind's root in its
// SyncTree alias.
struct BoatAnswers : VehicleAnswers
{
	using GetBoatState = CBoatGameStateDataNode;
};

// Position is built from CObjectSectorDataNode and CObjectSectorPosNode, because ObjectRoot holds
// those two in place of the CSectorDataNode and CSectorPositionDataNode pair of the vehicles.
// Angular velocity likewise comes from CPhysicalAngVelocityDataNode, not from the vehicle node.
// The creation node serves no answer here: there is no ModelHash and no PopulationType. The node
// behind ScriptHash sits in the group whose script gate is 1. PickupAnswers derives from this
// struct, so an answer added here reaches the pickups too and needs its node in PickupRoot as
// well.
struct ObjectAnswers : NoAnswers
{
	using Position = SectorPosition<CObjectSectorDataNode, CObjectSectorPosNode>;
	using GetEntityOrientation = CEntityOrientationDataNode;
	using GetAngVelocity = CPhysicalAngVelocityDataNode;
	using GetVelocity = CPhysicalVelocityDataNode;
	using ScriptHash = Field<&CEntityScriptInfoDataNode::scriptHash>;
};

// Position here hides the inherited one, which is necessary because PickupRoot holds neither of
// the object's two sector nodes. It names CSectorDataNode alone, so the template gets one argument
// where the other users of SectorPosition pass two. The four inherited answers still fit:
// PickupRoot has its own leaves for CEntityOrientationDataNode, CPhysicalAngVelocityDataNode,
// CPhysicalVelocityDataNode and CEntityScriptInfoDataNode, although the last stands at another
// place in its script group than in the object's.
struct PickupAnswers : ObjectAnswers
{
	using Position = SectorPosition<CSectorDataNode>;
};

// Types 0 and 21; the ped adds its creation node's values.
struct PedLikeAnswers : NoAnswers
{
	using Position = SectorPosition<CSectorDataNode, CSectorPositionDataNode>;
	using GetPedOrientation = CPedHeadingDataNode;
	using GetVelocity = CPhysicalVelocityDataNode;
	using ScriptHash = Field<&CEntityScriptInfoDataNode::scriptHash>;
};

// Both added fields are read from CPedCreationInfoDataNode, a leaf of PedRoot's creation group.
// They can't live in PedLikeAnswers, since PedLikeRoot has a raw CPedFamilyNode at that place,
// with no named creation fields to point at. That leaf has inclusion 1 and presence 0, unlike the
// nodes behind the inherited answers, whose masks are 87 or 127. Position, heading and velocity
// come from the shared FrequentNodes, and the script hash from the last leaf of the ped's script
// group.
struct PedAnswers : PedLikeAnswers
{
	using PopulationType = Field<&CPedCreationInfoDataNode::popType>;
	using ModelHash = Field<&CPedCreationInfoDataNode::modelHash>;
};

// Derives from NoAnswers and repeats three lines of PedLikeAnswers on purpose: PlayerRoot holds no
// CEntityScriptInfoDataNode, so inheriting would bring in a ScriptHash that names a node outside
// this tree. ModelHash also differs from the ped's. It is read from CPlayerModelDataNode in the
// state group, with masks 87 and 87, because the player's creation group holds just a raw leaf.
// The camera node, with masks 86 and 86, follows the shared FrequentNodes in the player's own
// frequent group.
struct PlayerAnswers : NoAnswers
{
	using Position = SectorPosition<CSectorDataNode, CSectorPositionDataNode>;
	using GetPlayerCamera = CPlayerCameraStateDataNode;
	using GetPedOrientation = CPedHeadingDataNode;
	using GetVelocity = CPhysicalVelocityDataNode;
	using ModelHash = Field<&CPlayerModelDataNode::modelHash>;
};

// DoorRoot has no sector, orientation or velocity node, so SectorPosition has nothing to work on
// and a rule of the door's own, DoorPosition, gives the place. It has no CEntityScriptInfoDataNode
// either, which is why this struct doesn't derive from ScriptedAnswers. The one script node of the
// door tree is CPhysicalScriptMigrationDataNode in the migration group, and no answer is taken
// from it.
struct DoorAnswers : NoAnswers
{
	using Position = DoorPosition;
};

// Serves trees whose script info node is the one source of an answer: the anim scene, group
// scenario, incident, guard zone and ped group use it as it stands, and the prop set and herd
// extend it with a position. The node may come from the ScriptInfo alias with masks 87 and 87, or
// be spelled out with 127 and 127 as in PedGroupRoot; the answer depends on the node class, not on
// the masks. Field takes a pointer to member, so renaming or removing scriptHash in the node stops
// the build here.
struct ScriptedAnswers : NoAnswers
{
	using ScriptHash = Field<&CEntityScriptInfoDataNode::scriptHash>;
};

// Adds a position to the script hash. PropSetRoot is a flat list of six leaves with no sector node
// among them, so the place comes from PropSetPosition instead of SectorPosition. The ScriptHash it
// inherits relies on the ScriptInfo leaf, the second member of that list; dropping the leaf from
// the root would leave the inherited answer without its node.
struct PropSetAnswers : ScriptedAnswers
{
	using Position = PropSetPosition;
};

// HerdRoot carries its place in nodes of its own kind, with CHerdPositionNode as its last leaf and
// neither Sector nor SectorPos, hence the separate HerdPosition rule. The ScriptInfo leaf backs
// the inherited script hash. Unlike the prop set, the herd has no leaf with inclusion 1 at all:
// its three herd nodes have masks 87 and 87, so no creation node can be counted on for a further
// answer.
struct HerdAnswers : ScriptedAnswers
{
	using Position = HerdPosition;
};

// WorldProjectileRoot holds no sector nodes, so ProjectilePosition takes the place of
// SectorPosition. The base is NoAnswers rather than ScriptedAnswers because that root has no
// script info node in any of its four groups. Velocity and orientation stay unanswered too, since
// none of the nodes used for them in other trees is a member here.
struct ProjectileAnswers : NoAnswers
{
	using Position = ProjectilePosition;
};

// Shared by the combat director and Root1435a1e78, two flat trees that both end with Sector,
// SectorPos, Migration and GlobalFlags. What precedes those differs, five leaves in the first and
// four in the second, but the answer goes by node class and not by index, so one struct fits both.
// Neither tree holds a script info node, so a ScriptHash can't be added here unless both roots
// gain one.
struct SectorAnswers : NoAnswers
{
	using Position = SectorPosition<CSectorDataNode, CSectorPositionDataNode>;
};

using CAutomobileSyncTree = SyncTree<AutomobileRoot, VehicleAnswers>;
using CBikeSyncTree = SyncTree<BikeRoot, VehicleAnswers>;
using CBoatSyncTree = SyncTree<BoatRoot, BoatAnswers>;
using CDoorSyncTree = SyncTree<DoorRoot, DoorAnswers>;
using CHeliSyncTree = SyncTree<HeliRoot, VehicleAnswers>;
using CObjectSyncTree = SyncTree<ObjectRoot, ObjectAnswers>;
using CPedSyncTree = SyncTree<PedRoot, PedAnswers>;
using CPickupSyncTree = SyncTree<PickupRoot, PickupAnswers>;
using CPickupPlacementSyncTree = SyncTree<PickupPlacementRoot, NoAnswers>;
using CPlaneSyncTree = SyncTree<PlaneRoot, VehicleAnswers>;
using CSubmarineSyncTree = SyncTree<SubmarineRoot, VehicleAnswers>;
using CPlayerSyncTree = SyncTree<PlayerRoot, PlayerAnswers>;
using CTrainSyncTree = SyncTree<TrainRoot, VehicleAnswers>;
using CDraftVehSyncTree = SyncTree<DraftVehRoot, VehicleAnswers>;
using CStatsTrackerSyncTree = SyncTree<StatsTrackerRoot, NoAnswers>;
using CPropSetSyncTree = SyncTree<PropSetRoot, PropSetAnswers>;
using CAnimSceneSyncTree = SyncTree<SceneRoot<CAnimSceneCreationDataNode, CAnimSceneInfrequentDataNode, CAnimSceneFrequentDataNode>, ScriptedAnswers>;
using CGroupScenarioSyncTree =
	SyncTree<SceneRoot<CGroupScenarioCreationDataNode, CGroupScenarioEntitiesDataNode, CGroupScenarioFrequentDataNode>, ScriptedAnswers>;
using CHerdSyncTree = SyncTree<HerdRoot, HerdAnswers>;
using CPedLikeSyncTree = SyncTree<PedLikeRoot, PedLikeAnswers>;
using CWorldStateSyncTree = SyncTree<WorldStateRoot, NoAnswers>;
using CWorldProjectileSyncTree = SyncTree<WorldProjectileRoot, ProjectileAnswers>;
using CIncidentSyncTree = SyncTree<IncidentRoot, ScriptedAnswers>;
using CGuardZoneSyncTree = SyncTree<GuardZoneRoot, ScriptedAnswers>;
using CPedGroupSyncTree = SyncTree<PedGroupRoot, ScriptedAnswers>;
using CCombatDirectorSyncTree = SyncTree<CombatDirectorRoot, SectorAnswers>;
using CSyncTree1435a1e78 = SyncTree<Root1435a1e78, SectorAnswers>;
using CSyncTree1435a24c0 = SyncTree<Root1435a24c0, NoAnswers>;

// Entity types 0 to 29 in order: the type, the name the entity view reports
// for it and its tree. Types 1 and 13 share a tree, and so do 0 and 21.
#define KY_RDR3_TREE_TYPES(X) \
	X(0, "UNKNOWN", CPedLikeSyncTree) \
	X(1, "Automobile", CAutomobileSyncTree) \
	X(2, "Bike", CBikeSyncTree) \
	X(3, "Boat", CBoatSyncTree) \
	X(4, "Door", CDoorSyncTree) \
	X(5, "Heli", CHeliSyncTree) \
	X(6, "Object", CObjectSyncTree) \
	X(7, "Ped", CPedSyncTree) \
	X(8, "Pickup", CPickupSyncTree) \
	X(9, "PickupPlacement", CPickupPlacementSyncTree) \
	X(10, "Plane", CPlaneSyncTree) \
	X(11, "Submarine", CSubmarineSyncTree) \
	X(12, "Player", CPlayerSyncTree) \
	X(13, "Trailer", CAutomobileSyncTree) \
	X(14, "Train", CTrainSyncTree) \
	X(15, "UNKNOWN", CDraftVehSyncTree) \
	X(16, "UNKNOWN", CStatsTrackerSyncTree) \
	X(17, "UNKNOWN", CPropSetSyncTree) \
	X(18, "UNKNOWN", CAnimSceneSyncTree) \
	X(19, "UNKNOWN", CGroupScenarioSyncTree) \
	X(20, "UNKNOWN", CHerdSyncTree) \
	X(21, "UNKNOWN", CPedLikeSyncTree) \
	X(22, "UNKNOWN", CWorldStateSyncTree) \
	X(23, "UNKNOWN", CWorldProjectileSyncTree) \
	X(24, "UNKNOWN", CIncidentSyncTree) \
	X(25, "UNKNOWN", CGuardZoneSyncTree) \
	X(26, "UNKNOWN", CPedGroupSyncTree) \
	X(27, "UNKNOWN", CCombatDirectorSyncTree) \
	X(28, "UNKNOWN", CSyncTree1435a1e78) \
	X(29, "UNKNOWN", CSyncTree1435a24c0)

// One past the highest type number, so a valid type satisfies 0 <= type < 30. The value is written
// by hand and not derived from KY_RDR3_TREE_TYPES, so a row added to that list must be matched
// here. It counts types and not trees: 30 rows name 28 distinct trees, because two of the trees
// appear twice. A new tree also needs its MakeTree instantiation in one of the source files.
constexpr int32_t kEntityTypeCount = 30;

// The name the entity view reports for a type: "UNKNOWN" outside 1 to 14.
const char* EntityTypeName(int32_t entityType);
}
