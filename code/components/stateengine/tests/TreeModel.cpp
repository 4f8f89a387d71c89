/*
 * Describes the expected tree of an entity type as nested shapes and, from such a tree and its
 * recorded leaves, predicts the body the server should write. Building a Model picks or takes a
 * root shape, then Index numbers its leaves in tree order. Parsed, in the header, fills those
 * leaves by number, and Written later walks the same root to turn them into bits. A server body
 * carries no names or lengths, so a leaf moved by one place in a table shifts the bits that follow
 * it.
 */
#include "TreeModel.h"

namespace sync_test
{
namespace
{
// x, y and z are the presence masks of three nested groups, from the state group inwards.
// Inclusion stays 127 for all three, so a smaller mask drops a group's own bit but not its
// children. With x at 87 and y and z at 127, a body of sync type 8 lacks the outer group's bit and
// keeps the two inner ones.
Shape Vehicle(int x, int y, int z, std::vector<Shape> secondCreation, std::vector<Shape> kindGameState, std::vector<Shape> kindState,
	std::vector<Shape> kindControl)
{
	std::vector<Shape> creation{ L("CVehicleCreationDataNode", 1, 0) };
	creation.insert(creation.end(), secondCreation.begin(), secondCreation.end());

	std::vector<Shape> gameState{ L("CGlobalFlagsDataNode", 127, 127), L("CDynamicEntityGameStateDataNode", 127, 127),
		L("CPhysicalGameStateDataNode", 127, 127), L("CVehicleGameStateDataNode", 127, 127) };
	// Leaves of the kind go after the shared ones; the place in the list is the place in the body.
	gameState.insert(gameState.end(), kindGameState.begin(), kindGameState.end());

	std::vector<Shape> state{ G(127, y, 0,
								  { G(127, z, 0, gameState),
									  G(127, 127, 1,
										  { L("CEntityScriptGameStateDataNode", 127, 127, 1), L("CPhysicalScriptGameStateDataNode", 127, 127, 1),
											  L("CVehicleScriptGameStateDataNode", 127, 127, 1), L("CEntityScriptInfoDataNode", 127, 127, 1) }) }),
		L("CPhysicalAttachDataNode", 127, 127), L("CVehicleAppearanceDataNode", 127, 127), L("CVehicleDamageStatusDataNode", 127, 127),
		L("CVehicleComponentReservationDataNode", 127, 127), L("CVehicleHealthDataNode", 127, 127), L("CVehicleTaskDataNode", 127, 127) };
	state.insert(state.end(), kindState.begin(), kindState.end());

	std::vector<Shape> control{ L("CVehicleSteeringDataNode", 86, 86), L("CVehicleControlDataNode", 87, 87), L("CVehicleGadgetDataNode", 127, 127) };
	control.insert(control.end(), kindControl.begin(), kindControl.end());

	return G(127, 0, 0,
		{ G(1, 0, 0, creation), G(127, x, 0, state),
			G(127, 86, 0,
				{ L("CSectorDataNode", 87, 87), L("CSectorPositionDataNode", 87, 87), L("CEntityOrientationDataNode", 87, 87),
					L("CPhysicalVelocityDataNode", 87, 87), L("CVehicleAngVelocityDataNode", 87, 87), G(127, 86, 0, control) }),
			G(4, 0, 0,
				{ L("CMigrationDataNode", 4, 0), L("CPhysicalMigrationDataNode", 4, 0), L("CPhysicalScriptMigrationDataNode", 4, 0, 1),
					L("CVehicleProximityMigrationDataNode", 4, 0) }) });
}

// Shared by the trees of entity types 6 and 11, so a change here moves the bits of both.
std::vector<Shape> PedGameState()
{
	return { L("CGlobalFlagsDataNode", 127, 127), L("CDynamicEntityGameStateDataNode", 127, 127), L("CPhysicalGameStateDataNode", 127, 127),
		L("CPedGameStateDataNode", 127, 127), L("CPedComponentReservationDataNode", 127, 127) };
}

Shape PedTasks()
{
	std::vector<Shape> tasks{ L("CPedTaskTreeDataNode", 127, 127) };
	// Eight leaves share one name and differ by leaf number alone, so leaves are looked up by
	// shape address and not by name.
	for (int i = 0; i < 8; ++i)
	{
		tasks.push_back(L("CPedTaskSpecificDataNode", 87, 87));
	}
	return G(127, 87, 0, tasks);
}
}

// Masks are sums of sync type bits: 127 has all seven, 87 (1+2+4+16+64) lacks 8 and 32, and 86
// lacks 1 as well, so a leaf with inclusion 86 has no place in a create body (type 1).
Shape TreeShape(int entityType)
{
	switch (entityType)
	{
		case 0:
		case 12:
			return Vehicle(127, 127, 127, { L("CAutomobileCreationDataNode", 1, 0) }, {}, {}, {});
		case 1:
			return Vehicle(127, 127, 127, {}, { L("CBikeGameStateDataNode", 127, 127) }, {}, {});
		case 2:
			return Vehicle(87, 87, 87, {}, { L("CBoatGameStateDataNode", 87, 87) }, {}, {});
		case 3:
			return G(127, 0, 0,
				{ G(1, 0, 0, { L("CDoorCreationDataNode", 1, 0) }),
					G(127, 127, 0,
						{ L("CGlobalFlagsDataNode", 127, 127), L("CDoorScriptInfoDataNode", 127, 127, 1),
							L("CDoorScriptGameStateDataNode", 127, 127, 1) }),
					L("CDoorMovementDataNode", 86, 86),
					G(4, 0, 0, { L("CMigrationDataNode", 4, 0), L("CPhysicalScriptMigrationDataNode", 4, 0, 1) }) });
		case 4:
			return Vehicle(87, 127, 127, { L("CAutomobileCreationDataNode", 1, 0) }, {}, { L("CHeliHealthDataNode", 87, 87) },
				{ L("CHeliControlDataNode", 86, 86) });
		case 5:
			// Three groups with presence 127 are nested here: a type 2 body opens with 1 for the
			// script flag and 111 for the groups, before the presence bit of CGlobalFlagsDataNode.
			return G(127, 0, 0,
				{ G(1, 0, 0, { L("CObjectCreationDataNode", 1, 0) }),
					G(127, 127, 0,
						{ G(127, 127, 0,
							  { G(127, 127, 0,
									{ L("CGlobalFlagsDataNode", 127, 127), L("CDynamicEntityGameStateDataNode", 127, 127),
										L("CPhysicalGameStateDataNode", 127, 127), L("CObjectGameStateDataNode", 127, 127) }),
								  G(127, 127, 1,
									  { L("CEntityScriptGameStateDataNode", 127, 127, 1), L("CPhysicalScriptGameStateDataNode", 127, 127, 1),
										  L("CObjectScriptGameStateDataNode", 127, 127, 1), L("CEntityScriptInfoDataNode", 127, 127, 1) }) }),
							L("CPhysicalAttachDataNode", 127, 127), L("CPhysicalHealthDataNode", 127, 127) }),
					G(87, 87, 0,
						{ L("CSectorDataNode", 87, 87), L("CObjectSectorPosNode", 87, 87), L("CObjectOrientationDataNode", 87, 87),
							L("CPhysicalVelocityDataNode", 87, 87), L("CPhysicalAngVelocityDataNode", 87, 87) }),
					G(4, 0, 0, { L("CMigrationDataNode", 4, 0), L("CPhysicalMigrationDataNode", 4, 0), L("CPhysicalScriptMigrationDataNode", 4, 0, 1) }) });
		case 6:
			// The last group has inclusion 5 because CPedInventoryDataNode also ends a create
			// body, without a presence bit. CPedScriptCreationDataNode is script gated, and
			// Written uses flag 0 for type 1, so a predicted create body leaves it out.
			return G(127, 0, 0,
				{ G(1, 0, 0, { L("CPedCreationDataNode", 1, 0), L("CPedScriptCreationDataNode", 1, 0, 1) }),
					G(127, 87, 0,
						{ G(127, 127, 0,
							  { G(127, 127, 0, PedGameState()),
								  G(127, 127, 1,
									  { L("CEntityScriptGameStateDataNode", 127, 127, 1), L("CPhysicalScriptGameStateDataNode", 127, 127, 1),
										  L("CPedScriptGameStateDataNode", 127, 127, 1), L("CEntityScriptInfoDataNode", 127, 127, 1) }) }),
							L("CPedAttachDataNode", 127, 127, 1), L("CPedHealthDataNode", 127, 127), L("CPedMovementGroupDataNode", 87, 87),
							L("CPedAIDataNode", 127, 127, 1), L("CPedAppearanceDataNode", 87, 87) }),
					G(127, 87, 0,
						{ L("CPedOrientationDataNode", 87, 87), L("CPedMovementDataNode", 87, 87), PedTasks(), L("CSectorDataNode", 87, 87),
							L("CPedSectorPosMapNode", 87, 87), L("CPedSectorPosNavMeshNode", 87, 87) }),
					G(5, 0, 0,
						{ L("CMigrationDataNode", 4, 0), L("CPhysicalMigrationDataNode", 4, 0), L("CPhysicalScriptMigrationDataNode", 4, 0, 1),
							L("CPedInventoryDataNode", 5, 0), L("CPedTaskSequenceDataNode", 4, 4, 1) }) });
		case 7:
			// Some leaves that are ungated in other trees, such as CPhysicalMigrationDataNode, are
			// script gated here, so their rows cannot be copied across.
			return G(127, 0, 0,
				{ G(1, 0, 0, { L("CPickupCreationDataNode", 1, 0) }),
					G(127, 127, 0,
						{ G(127, 127, 0, { L("CGlobalFlagsDataNode", 127, 127), L("CDynamicEntityGameStateDataNode", 127, 127) }),
							G(127, 127, 1,
								{ L("CPickupScriptGameStateNode", 127, 127, 1), L("CPhysicalGameStateDataNode", 127, 127, 1),
									L("CEntityScriptGameStateDataNode", 127, 127, 1), L("CPhysicalScriptGameStateDataNode", 127, 127, 1),
									L("CEntityScriptInfoDataNode", 127, 127, 1), L("CPhysicalHealthDataNode", 127, 127, 1) }),
							L("CPhysicalAttachDataNode", 127, 127, 1) }),
					G(87, 87, 0,
						{ L("CSectorDataNode", 87, 87), L("CPickupSectorPosNode", 87, 87), L("CEntityOrientationDataNode", 87, 87),
							L("CPhysicalVelocityDataNode", 87, 87), L("CPhysicalAngVelocityDataNode", 87, 87) }),
					G(4, 0, 0,
						{ L("CMigrationDataNode", 4, 0), L("CPhysicalMigrationDataNode", 4, 0, 1), L("CPhysicalScriptMigrationDataNode", 4, 0, 1) }) });
		case 8:
			return G(127, 0, 0,
				{ L("CPickupPlacementCreationDataNode", 1, 0), L("CMigrationDataNode", 4, 0), L("CGlobalFlagsDataNode", 127, 127),
					L("CPickupPlacementStateDataNode", 127, 127) });
		case 9:
			return Vehicle(127, 127, 127, {}, {}, { L("CPlaneGameStateDataNode", 127, 127) }, { L("CPlaneControlDataNode", 86, 86) });
		case 10:
			return Vehicle(87, 87, 87, {}, { L("CSubmarineGameStateDataNode", 87, 87) }, {}, { L("CSubmarineControlDataNode", 86, 86) });
		case 11:
			// The group around CPlayerGameStateDataNode is not gated, unlike the script group of
			// type 6, so that leaf stays in bodies with script flag 0.
			return G(127, 0, 0,
				{ G(1, 0, 0, { L("CPlayerCreationDataNode", 1, 0) }),
					G(127, 86, 0,
						{ G(127, 87, 0,
							  { G(127, 127, 0, PedGameState()),
								  G(127, 87, 0, { L("CEntityScriptGameStateDataNode", 127, 127, 1), L("CPlayerGameStateDataNode", 87, 87) }) }),
							L("CPedAttachDataNode", 127, 127, 1), L("CPedHealthDataNode", 127, 127), L("CPedMovementGroupDataNode", 87, 87),
							L("CPedAIDataNode", 127, 127, 1), L("CPlayerAppearanceDataNode", 87, 87), L("CPlayerPedGroupDataNode", 86, 86),
							L("CPlayerAmbientModelStreamingNode", 86, 86), L("CPlayerGamerDataNode", 86, 86),
							L("CPlayerExtendedGameStateNode", 86, 86) }),
					G(127, 86, 0,
						{ L("CPedOrientationDataNode", 87, 87), L("CPedMovementDataNode", 87, 87), PedTasks(), L("CSectorDataNode", 87, 87),
							L("CPlayerSectorPosNode", 87, 87), L("CPlayerCameraDataNode", 86, 86), L("CPlayerWantedAndLOSDataNode", 86, 86) }),
					G(4, 0, 0, { L("CMigrationDataNode", 4, 0), L("CPhysicalMigrationDataNode", 4, 0), L("CPhysicalScriptMigrationDataNode", 4, 0, 1) }) });
		case 13:
			return Vehicle(127, 127, 127, {}, { L("CTrainGameStateDataNode", 127, 127) }, {}, {});
	}
	// An unknown type gives a nameless shape with inclusion 0: the model has no leaves, and its
	// type 2 prediction is the lone script flag.
	return {};
}

Model::Model(int entityType)
	: root(TreeShape(entityType))
{
	Index(root);
}

Model::Model(Shape shape, bool reservedBit)
	: root(std::move(shape))
	, reservedBit(reservedBit)
{
	Index(root);
}

// Visits a shape before its children, so leaf numbers follow tree order from 0. It keeps addresses
// of shapes inside root, so root must not be changed or replaced afterwards, or lookups by address
// fail.
void Model::Index(const Shape& shape)
{
	preorder.push_back(&shape);
	if (!shape.name.empty())
	{
		leafIndex[&shape] = int(leaves.size());
		leaves.emplace_back();
	}
	for (const Shape& child : shape.children)
	{
		Index(child);
	}
}

// Writes the header bits, then the tree. For entity type 3, sync type 2 and nothing parsed, the
// result is 110000 and false: the script flag, the group's bit, then 0 for its three leaves and
// for CDoorMovementDataNode.
std::pair<Bits, bool> Model::Written(const UnparseRequest& request) const
{
	Bits out;
	int scriptFlag = 0;
	// Any other type has neither this bit nor the gated shapes. A client body carries the bit for
	// type 2 alone.
	if (request.syncType == 2 || request.syncType == 4)
	{
		scriptFlag = 1;
		out.b(1);
	}
	if (reservedBit)
	{
		out.b(0);
	}
	bool any = false;
	if ((request.syncType & 127) != 0)
	{
		WriteServer(root, request, scriptFlag, out, any);
	}
	return { out, any };
}

void Model::WriteServer(const Shape& shape, const UnparseRequest& request, int scriptFlag, Bits& out, bool& any) const
{
	if (!TakesPart(shape, request.syncType, scriptFlag))
	{
		return;
	}
	bool hasPresence = (shape.presence & request.syncType) != 0;
	if (shape.name.empty())
	{
		// A group's bit is 1 even when no leaf below it is sent, and it does not count towards
		// any.
		if (hasPresence)
		{
			out.b(1);
		}
		for (const Shape& child : shape.children)
		{
			WriteServer(child, request, scriptFlag, out, any);
		}
		return;
	}
	const LeafState& leaf = leaves[leafIndex.at(&shape)];
	if (!hasPresence)
	{
		// Without a presence bit a leaf cannot be left out: the filters below do not reach it, and
		// any becomes true even when its bits are empty.
		out.append(leaf.bits);
		any = true;
		return;
	}
	// The comparison is strict: a leaf from frame 5 is sent for lastFrameIndex 4 but not for 5. A
	// create body ignores frames, yet still skips a leaf without bits.
	bool send = leaf.bits.size() != 0 && (request.syncType == 1 || leaf.frameIndex > request.lastFrameIndex);
	if (request.timestampFilter != 0 && request.timestampFilter != leaf.timestamp)
	{
		send = false;
	}
	if (shape.scriptGate == 0 && request.scriptNodesOnly)
	{
		send = false;
	}
	// Written for a skipped leaf too, as a reader needs it to know that the next bit belongs to
	// another shape.
	out.b(send);
	if (send)
	{
		out.append(leaf.bits);
		any = true;
	}
}
}
