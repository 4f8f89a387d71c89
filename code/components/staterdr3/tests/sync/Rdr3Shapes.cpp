/*
 * Maps an entity type number to its expected Shape tree through one switch: small helpers join
 * child lists, larger ones build what related types share, and the cases add what differs. Child
 * order matters, because the tests flatten a tree depth first and compare it node by node. The
 * tags are inclusion, presence and script gate, in that order. In these trees a parent's inclusion
 * is the OR of its children's, its presence is the AND, and its gate is 1 only when all its
 * children are gated, so editing a leaf can mean editing the parents above it.
 */
#include "Rdr3Shapes.h"

namespace sync_test
{
namespace
{
using Shapes = std::vector<Shape>;

// Joins child lists in argument order, so fixed nodes and a caller's extras become siblings under
// one parent. An empty part adds nothing, which is how the {} arguments of Vehicle leave no trace.
Shapes Cat(std::initializer_list<Shapes> parts)
{
	Shapes out;
	for (const Shapes& part : parts)
	{
		// Copies the nodes: the elements of an initializer_list are const and cannot be moved
		// from.
		out.insert(out.end(), part.begin(), part.end());
	}
	return out;
}

// A run of identical siblings. The count must not be negative, since the cast to size_t would turn
// -1 into a huge length.
Shapes Times(int count, const Shape& shape)
{
	return Shapes(size_t(count), shape);
}

// A leaf whose class has no name in the lists. The placeholder must not be empty: the tests tell a
// leaf from a parent by whether its name is empty.
Shape N(int a, int b, int c = 0)
{
	return L("node", a, b, c);
}

// x: tag of root child 2; y: the two parents above the game-state nodes.
Shape Vehicle(Shapes creation, int x, int y, Shapes gameState, Shapes afterTask, Shapes control, Shapes afterControl)
{
	// Without extras this gives 29 leaves and 9 parents; each extra adds one leaf and no parent,
	// so a bike comes to 30 and 9. The extras sit last in their groups. The control groups carry
	// presence 86 because of the steering leaf (87 & 86 & 127 = 86), so a control extra of 86 or
	// 87 changes no tag there, while x and y have to follow the leaves passed in.
	return G(127, 0, 0,
		{ G(1, 0, 0, Cat({ { L("CVehicleCreationDataNode", 1, 0) }, creation })),
			G(127, x, 0,
				Cat({ { G(127, y, 0,
						  { G(127, y, 0,
								Cat({ { L("CGlobalFlagsDataNode", 127, 127), L("CDynamicEntityGameStateDataNode", 127, 127),
										  L("CPhysicalGameStateDataNode", 127, 127), L("CVehicleGameStateDataNode", 127, 127) },
									gameState })),
							  G(127, 127, 1,
								  { L("CEntityScriptGameStateDataNode", 127, 127, 1), L("CPhysicalScriptGameStateDataNode", 127, 127, 1),
									  L("CVehicleScriptGameStateDataNode", 127, 127, 1), L("CEntityScriptInfoDataNode", 127, 127, 1) }) }),
						  L("CPhysicalAttachDataNode", 127, 127), L("CVehicleAppearanceDataNode", 127, 127), L("CVehicleCommonDataNode", 127, 127),
						  L("CVehicleDamageStatusDataNode", 127, 127), L("CVehicleComponentReservationDataNode", 127, 127),
						  L("DataNode_143594ab8", 127, 127), L("CVehicleHealthDataNode", 127, 127), L("CVehicleTaskDataNode", 87, 87) },
					afterTask })),
			G(127, 86, 0,
				Cat({ { L("CSectorDataNode", 87, 87), L("CSectorPositionDataNode", 87, 87), L("CEntityOrientationDataNode", 87, 87),
						  L("CPhysicalVelocityDataNode", 87, 87), L("CVehicleAngVelocityDataNode", 87, 87),
						  G(127, 86, 0,
							  Cat({ { L("CVehicleSteeringDataNode", 86, 86), L("CVehicleControlDataNode", 87, 87), L("CVehicleGadgetDataNode", 127, 127) },
								  control })) },
					afterControl })),
			G(4, 0, 0,
				{ L("CMigrationDataNode", 4, 0), L("CPhysicalMigrationDataNode", 4, 0), L("CPhysicalScriptMigrationDataNode", 4, 0, 1),
					L("CVehicleProximityMigrationDataNode", 4, 0) }) });
}

// Eleven leaves under one parent, with the named one third. Types 0, 7, 12 and 21 share it, so a
// change here moves the counts of all four.
Shape GameStateGroup()
{
	return G(127, 127, 0, Cat({ Times(2, N(127, 127)), { L("CPhysicalGameStateDataNode", 127, 127) }, Times(8, N(127, 127)) }));
}

// Returned as a list rather than a group, because the callers splice it between their own
// children. It adds nine leaves and two parents. Its last leaf has presence 86, which brings the
// surrounding group down to 86 in each tree that uses it.
Shapes StateMiddle()
{
	return { N(127, 127, 1), G(127, 127, 0, Times(3, N(127, 127))), G(87, 87, 0, Times(2, N(87, 87))), N(87, 87), N(127, 127), N(86, 86) };
}

// The twelve leaves and one parent with which both the shared frequent group and the one of type
// 12 begin; each caller appends its own tail.
Shapes FrequentStart()
{
	return { N(87, 87), L("CPedHeadingDataNode", 87, 87), L("CPhysicalVelocityDataNode", 87, 87), N(87, 87), G(87, 87, 0, Times(6, N(87, 87))),
		L("CSectorDataNode", 87, 87), L("CSectorPositionDataNode", 87, 87) };
}

// Fourteen leaves and two parents. Both tail nodes are 87, so the group keeps presence 87. Type 12
// ends in 86 leaves instead and builds its own group with 87 & 86 = 86.
Shape Frequent()
{
	return G(87, 87, 0, Cat({ FrequentStart(), Times(2, N(87, 87)) }));
}

// Fixes only the root's tags; the children may be groups themselves. Presence 0 fits a root that
// has a creation or migration node of presence 0 somewhere below it.
Shape Flat(Shapes children)
{
	return G(127, 0, 0, std::move(children));
}

// The shape shared by types 18 and 19, six leaves and five parents, with three class names left
// open. The first group mixes a 1,0 leaf with an 87,87 leaf, hence its tags: 1 | 87 = 87 and 0 &
// 87 = 0.
Shape Scene(const char* creation, const char* infrequent, const char* frequent)
{
	return Flat({ G(87, 0, 0, { L(creation, 1, 0), L("CEntityScriptInfoDataNode", 87, 87) }),
		G(127, 127, 0, { L("CGlobalFlagsDataNode", 127, 127), L(infrequent, 127, 127) }), G(86, 86, 0, { L(frequent, 86, 86) }),
		G(4, 0, 0, { L("CMigrationDataNode", 4, 0) }) });
}

// These two are built during static initialisation, so Rdr3TreeShape must not be called from
// another file's static initialiser, which may run first. The test fixture calls it when a test is
// constructed, well after that.
const Shape kMigration = L("CMigrationDataNode", 4, 0);
const Shape kFlags = L("CGlobalFlagsDataNode", 127, 127);
}

// Handles types 0 to 29, and each call builds a new tree that the caller owns. Adding or removing
// a node also means updating the type's row in the count table of the tests.
Shape Rdr3TreeShape(int entityType)
{
	// Creation list of types 1, 5 and 13. Type 15 spells the node out because it has a second
	// creation node after it.
	const Shapes automobile{ L("CAutomobileCreationDataNode", 1, 0) };
	switch (entityType)
	{
		case 0:
		case 21:
			// Leaves add up as 1 + 11 + 7 + 9 + 4 + 14 + 4 = 50. The group after GameStateGroup
			// keeps gate 0 although most of its leaves are gated, because one of them is not.
			return Flat({ G(1, 0, 0, { N(1, 0) }),
				G(127, 86, 0,
					Cat({ { G(127, 127, 0,
							  { GameStateGroup(),
								  G(127, 127, 0,
									  Cat({ Times(4, N(127, 127, 1)),
										  { L("CEntityScriptInfoDataNode", 127, 127, 1), N(127, 127), N(127, 127, 1) } })) }) },
						StateMiddle(), Times(4, N(87, 87)) })),
				Frequent(), G(4, 0, 0, { N(4, 0), N(4, 0), N(4, 0, 1), N(4, 0, 1) }) });
		case 1:
		case 13:
			return Vehicle(automobile, 87, 127, {}, {}, {}, {});
		case 2:
			return Vehicle({}, 87, 127, { L("CBikeGameStateDataNode", 127, 127) }, {}, {}, {});
		case 3:
			// The extra game-state leaf is 87 here, so both parents above it drop to 127 & 87 =
			// 87; the bike's leaf is 127 and leaves them at 127. Type 11 follows the same pattern.
			return Vehicle({}, 87, 87, { L("CBoatGameStateDataNode", 87, 87) }, {}, {}, {});
		case 4:
			return Flat({ G(1, 0, 0, { L("CDoorCreationDataNode", 1, 0) }), G(127, 127, 0, { kFlags, L("CDoorDamageDataNode", 127, 127) }),
				G(127, 127, 0, { L("CDoorMovementDataNode", 127, 127) }),
				G(4, 0, 0, { kMigration, L("CPhysicalScriptMigrationDataNode", 4, 0, 1) }) });
		case 5:
			// The health leaf of presence 86 joins the group tagged x, so x is 87 & 86 = 86. Type
			// 15 has an 86 leaf in the same place.
			return Vehicle(automobile, 86, 127, {}, { L("CHeliHealthDataNode", 86, 86) }, { L("CHeliControlDataNode", 86, 86) }, {});
		case 6:
			// CObjectAITaskDataNode appears twice in a row on purpose of the count: the 22 leaves
			// include both.
			return Flat({ G(1, 0, 0, { L("CObjectCreationDataNode", 1, 0) }),
				G(127, 127, 0,
					{ L("DataNode_143594478", 127, 127),
						G(127, 127, 0,
							{ G(127, 127, 0,
								  { kFlags, L("CDynamicEntityGameStateDataNode", 127, 127), L("CPhysicalGameStateDataNode", 127, 127),
									  L("DataNode_143594dd8", 127, 127), L("CObjectAITaskDataNode", 127, 127), L("CObjectAITaskDataNode", 127, 127),
									  L("DataNode_143594ab8", 127, 127) }),
								G(127, 127, 1,
									{ L("CEntityScriptGameStateDataNode", 127, 127, 1), L("CPhysicalScriptGameStateDataNode", 127, 127, 1),
										L("CEntityScriptInfoDataNode", 127, 127, 1), L("CObjectScriptGameStateDataNode", 127, 127, 1) }) }),
						L("CPhysicalAttachDataNode", 127, 127) }),
				G(87, 87, 0,
					{ L("CObjectSectorDataNode", 87, 87), L("CObjectSectorPosNode", 87, 87), L("CEntityOrientationDataNode", 87, 87),
						L("CPhysicalVelocityDataNode", 87, 87), L("CPhysicalAngVelocityDataNode", 87, 87) }),
				G(4, 0, 0, { kMigration, L("CPhysicalMigrationDataNode", 4, 0), L("CPhysicalScriptMigrationDataNode", 4, 0, 1) }) });
		case 7:
			// Unlike in type 0, the script group holds gated leaves only and so has gate 1 itself.
			// The last group has inclusion 5 because one of its leaves does: 4 | 5 = 5.
			return Flat({ G(1, 0, 0, { L("CPedCreationInfoDataNode", 1, 0), N(1, 0, 1) }),
				G(127, 86, 0,
					Cat({ { G(127, 127, 0,
							  { GameStateGroup(),
								  G(127, 127, 1, Cat({ Times(4, N(127, 127, 1)), { L("CEntityScriptInfoDataNode", 127, 127, 1) } })) }) },
						StateMiddle(), Times(8, N(87, 87)), { N(87, 87, 1) } })),
				Frequent(), G(5, 0, 0, { N(4, 0), N(4, 0), N(4, 0, 1), N(5, 0), N(4, 0, 1) }) });
		case 8:
			// CPhysicalGameStateDataNode is gated here and sits in the script group, whereas in
			// the vehicle and object trees it is an ungated game-state leaf.
			return Flat({ G(1, 0, 0, { L("CPickupCreationDataNode", 1, 0) }),
				G(127, 127, 0,
					{ G(127, 127, 0, { kFlags, L("CDynamicEntityGameStateDataNode", 127, 127) }),
						G(127, 127, 1,
							{ L("CEntityScriptInfoDataNode", 127, 127, 1), L("CPickupScriptGameStateNode", 127, 127, 1),
								L("CPhysicalGameStateDataNode", 127, 127, 1), L("CEntityScriptGameStateDataNode", 127, 127, 1),
								L("CPhysicalScriptGameStateDataNode", 127, 127, 1), L("CPhysicalHealthDataNode", 127, 127, 1) }),
						L("CPhysicalAttachDataNode", 127, 127) }),
				G(87, 87, 0,
					{ L("CSectorDataNode", 87, 87), L("CPickupSectorPosNode", 87, 87), L("CEntityOrientationDataNode", 87, 87),
						L("CPhysicalVelocityDataNode", 87, 87), L("CPhysicalAngVelocityDataNode", 87, 87) }),
				G(4, 0, 0, { kMigration, L("CPhysicalMigrationDataNode", 4, 0, 1), L("CPhysicalScriptMigrationDataNode", 4, 0, 1) }) });
		case 9:
			return Flat({ L("CPickupPlacementCreationDataNode", 1, 0), kMigration, kFlags, L("CPickupPlacementStateDataNode", 127, 127) });
		case 10:
			return Vehicle({}, 87, 127, {}, { L("DataNode_1435a0a20", 127, 127) }, { L("CPlaneControlDataNode", 86, 86) }, {});
		case 11:
			return Vehicle({}, 87, 87, { L("CSubmarineGameStateDataNode", 87, 87) }, {}, { L("CSubmarineControlDataNode", 86, 86) }, {});
		case 12:
			// The largest tree, with 64 leaves. The group beside GameStateGroup mixes one gated
			// 127 leaf with three ungated 87 leaves, so it gets presence 87 and gate 0, and its
			// parent gets presence 87 as well.
			return Flat({ G(1, 0, 0, { N(1, 0) }),
				G(127, 86, 0,
					Cat({ { G(127, 87, 0, { GameStateGroup(), G(127, 87, 0, Cat({ { N(127, 127, 1) }, Times(3, N(87, 87)) })) }) }, StateMiddle(),
						{ N(87, 87), L("CPlayerModelDataNode", 87, 87), N(87, 87), N(86, 86) }, Times(9, N(87, 87)), Times(5, N(87, 87)),
						{ N(87, 87), N(87, 87, 1), N(87, 87) } })),
				G(87, 86, 0, Cat({ FrequentStart(), { L("CPlayerCameraStateDataNode", 86, 86), N(86, 86), N(86, 86) } })),
				G(4, 0, 0, { N(4, 0), N(4, 0), N(4, 0, 1) }) });
		case 14:
			return Vehicle({}, 87, 127,
				{ L("CTrainGameStateUncommonDataNode", 127, 127), L("CTrainGameStateDataNode", 127, 127), L("CTrainControlDataNode", 127, 127) }, {}, {},
				{});
		case 15:
			return Vehicle({ L("CAutomobileCreationDataNode", 1, 0), L("CDraftVehCreationDataNode", 1, 0) }, 86, 127, {},
				{ L("CDraftVehGameStateDataNode", 127, 127), L("CDraftVehHorseGameStateDataNode", 127, 127), L("CDraftVehHorseHealthDataNode", 86, 86) },
				{}, { L("CDraftVehControlDataNode", 87, 87) });
		case 16:
			// Not built with Flat: the only leaf has presence 127, so the root keeps 127 rather
			// than 0. Type 22 has its own root for the same reason, with 87 & 127 = 87.
			return G(127, 127, 0, { L("CStatsTrackerGameStateDataNode", 127, 127) });
		case 17:
			return Flat({ L("CPropSetCreationDataNode", 1, 0), L("CEntityScriptInfoDataNode", 87, 87), kMigration, kFlags,
				L("CPropSetGameStateDataNode", 127, 127), L("CPropSetUncommonGameStateDataNode", 127, 127) });
		case 18:
			return Scene("CAnimSceneCreationDataNode", "CAnimSceneInfrequentDataNode", "CAnimSceneFrequentDataNode");
		case 19:
			return Scene("CGroupScenarioCreationDataNode", "CGroupScenarioEntitiesDataNode", "CGroupScenarioFrequentDataNode");
		case 20:
			return Flat({ kMigration, L("CEntityScriptInfoDataNode", 87, 87), kFlags, L("CHerdGameDataNode", 87, 87), L("CHerdMemberDataNode", 87, 87),
				L("CHerdPositionNode", 87, 87) });
		case 22:
			return G(127, 87, 0, { L("CWorldStateBaseDataNode", 87, 87), kFlags });
		case 23:
			return Flat({ G(1, 0, 0, { L("CProjectileCreationDataNode", 1, 0) }), G(127, 87, 0, { kFlags, L("CProjectileAttachNode", 87, 87) }),
				G(87, 87, 0, { L("CWorldProjectileDataNode", 87, 87) }), G(4, 0, 0, { kMigration }) });
		case 24:
			// Fifteen equal order nodes stand between the fixed ones: 5 + 15 + 3 = 23 leaves
			// directly under the root.
			return Flat(Cat({ { L("CIncidentCreateDataNode", 1, 0), L("CIncidentStateDataNode", 127, 127), L("CIncidentCrimeSceneDataNode", 127, 127),
								  L("CIncidentPointOfInterestFinderDataNode", 127, 127), L("CIncidentDispatchDataNode", 127, 127) },
				Times(15, L("CIncidentOrderDataNode", 127, 127)), { L("CEntityScriptInfoDataNode", 87, 87), kMigration, kFlags } }));
		case 25:
			// Two runs of four sit side by side: 3 + 4 + 4 + 3 = 14 leaves.
			return Flat(Cat({ { L("CGuardzoneCreateDataNode", 1, 0), L("CGuardZoneStateDataNode", 127, 127), L("CGuardZoneGuardDataNode", 127, 127) },
				Times(4, L("CGuardZonePointOfInterestFinderDataNode", 127, 127)), Times(4, L("DataNode_143595bf0", 127, 127)),
				{ L("CEntityScriptInfoDataNode", 87, 87), kMigration, kFlags } }));
		case 26:
			return Flat({ L("CPedGroupCreateDataNode", 1, 0), kFlags, L("DataNode_1435929e0", 127, 127), L("DataNode_143592b70", 127, 127),
				L("DataNode_143592e90", 127, 127), L("DataNode_143592d00", 127, 127), L("CEntityScriptInfoDataNode", 127, 127), kMigration });
		case 27:
			return Flat({ L("CCombatDirectorCreateUpdateDataNode", 87, 87), L("DataNode_14359bef0", 87, 87), L("DataNode_14359c080", 87, 87),
				L("DataNode_14359c210", 87, 87), L("DataNode_14359c3a0", 87, 87), L("CSectorDataNode", 87, 87), L("CSectorPositionDataNode", 87, 87),
				kMigration, kFlags });
		case 28:
			return Flat({ L("DataNode_1435a1e78", 87, 87), L("DataNode_1435a2010", 87, 87), L("DataNode_1435a21a0", 87, 87),
				L("DataNode_1435a2330", 87, 87), L("CSectorDataNode", 87, 87), L("CSectorPositionDataNode", 87, 87), kMigration, kFlags });
		case 29:
			return Flat({ L("DataNode_1435a24c0", 1, 0), L("DataNode_1435a2658", 127, 127), kMigration, kFlags });
	}
	// An unlisted type gives a default Shape without children instead of an error.
	return {};
}
}
