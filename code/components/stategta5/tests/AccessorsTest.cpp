/*
 * Checks what the tree accessors answer, mostly by writing records straight into the nodes and
 * reading them back through the slots, so no network data is needed except in the last test. One
 * table covers which entity type answers which slot, and further tests cover computed values. The
 * position tests that cross entities install a global lookup over a small map of entities; the
 * fixture sets it up and removes it around each test.
 */
#include "stategta5/src/sync/SyncTrees.h"
#include "TestBits.h"

#include <functional>
#include <map>
#include <set>

namespace
{
using namespace ky::sync;

// The entity types built on the shared vehicle skeleton, with 12 being the trailer that uses the
// automobile tree.
const std::set<int> kVehicles{ 0, 1, 2, 4, 9, 10, 12, 13 };

// Takes the set by value, so kVehicles itself stays unchanged when a row extends it.
std::set<int> With(std::set<int> base, std::initializer_list<int> more)
{
	base.insert(more);
	return base;
}

// Starts from the full range 0 to 13, which must grow along with the list of entity types.
std::set<int> AllBut(std::initializer_list<int> excluded)
{
	std::set<int> all;
	for (int type = 0; type <= 13; ++type)
	{
		all.insert(type);
	}
	for (int type : excluded)
	{
		all.erase(type);
	}
	return all;
}

// One row of the table: a check that hides whether the slot returns a pointer or fills an out
// value, and the types for which it must succeed.
struct Slot
{
	const char* name;
	std::function<bool(SyncTreeBase&)> answers;
	std::set<int> trees;
};

template<typename Record>
std::function<bool(SyncTreeBase&)> Pointer(const Record* (SyncTreeBase::*accessor)())
{
	return [accessor](SyncTreeBase& tree) { return (tree.*accessor)() != nullptr; };
}

// Counterpart of Pointer for slots that return a bool and write their value through a reference.
template<typename Out>
std::function<bool(SyncTreeBase&)> OutValue(bool (SyncTreeBase::*accessor)(Out&))
{
	return [accessor](SyncTreeBase& tree) {
		// A marker value that makes a stray write visible. For the bool slot it converts to true,
		// so a false written without an answer shows up.
		Out out = Out(0x5A);
		bool answered = (tree.*accessor)(out);
		if (!answered)
		{
			EXPECT_EQ(out, Out(0x5A)) << "an absent answer leaves the out value alone";
		}
		return answered;
	};
}

TEST(Accessors, EverySlotAnswersForTheTreesThatHoldItsNode)
{
	// The trees here are fresh, so a row tests whether the node is there, not whether data
	// arrived. GetObjectDummyState also depends on the initial creationKind being a map-object
	// kind. The player is missing from GetScriptHash because its tree has no
	// CEntityScriptInfoDataNode, though it does have the entity script game state.
	const Slot slots[] = {
		{ "GetDoorMovement", Pointer(&SyncTreeBase::GetDoorMovement), { 3 } },
		{ "GetDoorScriptInfo", Pointer(&SyncTreeBase::GetDoorScriptInfo), { 3 } },
		{ "GetDoorScriptGameState", Pointer(&SyncTreeBase::GetDoorScriptGameState), { 3 } },
		{ "GetPlayerCamera", Pointer(&SyncTreeBase::GetPlayerCamera), { 11 } },
		{ "GetPlayerWantedAndLOS", Pointer(&SyncTreeBase::GetPlayerWantedAndLOS), { 11 } },
		{ "GetPedGameState", Pointer(&SyncTreeBase::GetPedGameState), { 6, 11 } },
		{ "GetVehicleGameState", Pointer(&SyncTreeBase::GetVehicleGameState), kVehicles },
		{ "GetVehicleAppearance", Pointer(&SyncTreeBase::GetVehicleAppearance), kVehicles },
		{ "GetPedTaskTree", Pointer(&SyncTreeBase::GetPedTaskTree), { 6, 11 } },
		{ "GetPlaneGameState", Pointer(&SyncTreeBase::GetPlaneGameState), { 9 } },
		{ "GetPlaneControl", Pointer(&SyncTreeBase::GetPlaneControl), { 9 } },
		{ "GetTrainState", Pointer(&SyncTreeBase::GetTrainState), { 13 } },
		{ "GetPlayerGameState", Pointer(&SyncTreeBase::GetPlayerGameState), { 11 } },
		{ "GetPedHealth", Pointer(&SyncTreeBase::GetPedHealth), { 6, 11 } },
		{ "GetVehicleHealth", Pointer(&SyncTreeBase::GetVehicleHealth), kVehicles },
		{ "GetPedOrientation", Pointer(&SyncTreeBase::GetPedOrientation), { 6, 11 } },
		{ "GetEntityOrientation", Pointer(&SyncTreeBase::GetEntityOrientation), With(kVehicles, { 7 }) },
		{ "GetObjectOrientation", Pointer(&SyncTreeBase::GetObjectOrientation), { 5 } },
		{ "GetAngVelocity", Pointer(&SyncTreeBase::GetAngVelocity), With(kVehicles, { 5, 7 }) },
		{ "GetVelocity", Pointer(&SyncTreeBase::GetVelocity), With(kVehicles, { 5, 7 }) },
		{ "GetAttachment", Pointer(&SyncTreeBase::GetAttachment), With(kVehicles, { 5, 7, 6, 11 }) },
		{ "GetObjectGameState", Pointer(&SyncTreeBase::GetObjectGameState), { 5 } },
		{ "GetObjectDummyState", Pointer(&SyncTreeBase::GetObjectDummyState), { 5 } },
		{ "GetHeliHealth", Pointer(&SyncTreeBase::GetHeliHealth), { 4 } },
		{ "GetHeliControl", Pointer(&SyncTreeBase::GetHeliControl), { 4 } },
		{ "GetVehicleSteering", Pointer(&SyncTreeBase::GetVehicleSteering), kVehicles },
		{ "GetEntityScriptGameState", Pointer(&SyncTreeBase::GetEntityScriptGameState), AllBut({ 3, 8 }) },
		{ "GetVehicleDamageStatus", Pointer(&SyncTreeBase::GetVehicleDamageStatus), kVehicles },
		{ "GetBoatState", Pointer(&SyncTreeBase::GetBoatState), { 2 } },
		{ "GetPedMovementGroup", Pointer(&SyncTreeBase::GetPedMovementGroup), { 6, 11 } },
		{ "GetPopulationType", OutValue(&SyncTreeBase::GetPopulationType), With(kVehicles, { 6 }) },
		{ "GetModelHash", OutValue(&SyncTreeBase::GetModelHash), With(kVehicles, { 5, 6, 11 }) },
		{ "GetScriptHash", OutValue(&SyncTreeBase::GetScriptHash), With(kVehicles, { 5, 6, 7 }) },
		{ "IsEntityVisible", OutValue(&SyncTreeBase::IsEntityVisible), With(kVehicles, { 5, 6, 7, 11 }) },
	};
	for (int type = 0; type <= 13; ++type)
	{
		auto tree = MakeSyncTree(type);
		// An assertion that ends the test, because the checks below dereference the tree.
		ASSERT_TRUE(tree);
		for (const Slot& slot : slots)
		{
			// Comparing for equality tests both directions: a listed type must answer, and an
			// unlisted one must not.
			EXPECT_EQ(slot.answers(*tree), slot.trees.count(type) == 1) << slot.name << " on type " << type;
		}
		EXPECT_EQ(tree->GetPedGameStateFrameIndex(), 0u);
		tree->OnPositionNodeParsed();
	}
}

// Comparing addresses proves that the accessors return the node's own record and not a copy, and
// that a shared slot picks the right class per tree.
TEST(Accessors, SharedRecordsComeFromTheTreesOwnNode)
{
	CAutomobileSyncTree vehicle;
	EXPECT_EQ(vehicle.GetAngVelocity(), &vehicle.Node<CVehicleAngVelocityDataNode>()->record);
	EXPECT_EQ(vehicle.GetAttachment(), &vehicle.Node<CPhysicalAttachDataNode>()->record);
	CObjectSyncTree object;
	EXPECT_EQ(object.GetAngVelocity(), &object.Node<CPhysicalAngVelocityDataNode>()->record);
	CPlayerSyncTree player;
	EXPECT_EQ(player.GetAttachment(), &player.Node<CPedAttachDataNode>()->record);
	EXPECT_NE(dynamic_cast<CAutomobileSyncTree*>(MakeSyncTree(12).get()), nullptr) << "a trailer is an automobile";
	// These ids have to start at -1, since 0 is looked up like any other id: a fresh player with
	// vehicleId 0 would seem to sit in entity 0.
	EXPECT_EQ(player.GetPlayerWantedAndLOS()->timeInPursuit, -1);
	EXPECT_EQ(player.GetPedGameState()->lastVehicleId, -1);
	EXPECT_EQ(player.GetPedGameState()->vehicleId, -1);
	EXPECT_EQ(player.GetPedGameState()->vehicleSeat, -1);
}

TEST(Accessors, SectorPositions)
{
	float position[3];
	CAutomobileSyncTree vehicle;
	vehicle.GetPosition(position);
	// Sector 0 lies 512 sectors of 54 units below the origin: -512 * 54 = -27648. The height
	// starts at -1700.
	EXPECT_FLOAT_EQ(position[0], -27648.0f);
	EXPECT_FLOAT_EQ(position[1], -27648.0f);
	EXPECT_FLOAT_EQ(position[2], -1700.0f);

	// Sector 512 is the origin in x and y, so those offsets come out unchanged, while z gives
	// -1700 + 30 = -1670.
	vehicle.Node<CSectorDataNode>()->record = { 512, 512, 0 };
	vehicle.Node<CSectorPositionDataNode>()->record = { 10, 20, 30 };
	vehicle.GetPosition(position);
	EXPECT_FLOAT_EQ(position[0], 10.0f);
	EXPECT_FLOAT_EQ(position[1], 20.0f);
	EXPECT_FLOAT_EQ(position[2], -1670.0f);

	CPickupSyncTree pickup;
	// One sector to either side of 512 gives 54 and -54, and height sector 25 gives 25 * 69 - 1700
	// = 25. The pickup's own position node is left alone, as it takes no part.
	pickup.Node<CSectorDataNode>()->record = { 513, 511, 25 };
	pickup.GetPosition(position);
	EXPECT_FLOAT_EQ(position[0], 54.0f);
	EXPECT_FLOAT_EQ(position[1], -54.0f);
	EXPECT_FLOAT_EQ(position[2], 25.0f);

	CObjectSyncTree object;
	object.Node<CSectorDataNode>()->record = { 512, 512, 0 };
	object.Node<CObjectSectorPosNode>()->record = { true, 1, 2, 3 };
	object.GetPosition(position);
	EXPECT_FLOAT_EQ(position[0], 1.0f);
	EXPECT_FLOAT_EQ(position[2], -1697.0f);

	// Doors and pickup placements have no sector node; their position is copied from the creation
	// record as it is.
	CDoorSyncTree door;
	door.GetPosition(position);
	EXPECT_EQ(position[0], 0.0f);
	door.Node<CDoorCreationDataNode>()->record = { 1.25f, -2.5f, 3.75f, 0, 0 };
	door.GetPosition(position);
	EXPECT_EQ(position[1], -2.5f);
	CPickupPlacementSyncTree placement;
	placement.Node<CPickupPlacementCreationDataNode>()->record = { 7, 8, 9 };
	placement.GetPosition(position);
	EXPECT_EQ(position[2], 9.0f);
}

// A stand-in for the engine's object-id table.
std::map<uint32_t, std::shared_ptr<SyncEntityState>> g_entities;
// The log of ids asked for, which lets a test tell a refused entity from one that was not looked
// up.
std::vector<uint32_t> g_lookups;

// Keeps the low 16 bits of the id as the key and returns null for an unknown one.
std::shared_ptr<SyncEntityState> LookUp(uint32_t objectId)
{
	g_lookups.push_back(objectId & 0xFFFF);
	auto found = g_entities.find(objectId & 0xFFFF);
	return found != g_entities.end() ? found->second : nullptr;
}

// Places the entity at x = (sectorX - 512) * 54, with offsets left at their initial values.
std::shared_ptr<SyncEntityState> Entity(int type, uint32_t sectorX)
{
	auto entity = std::make_shared<SyncEntityState>();
	entity->type = type;
	entity->syncTree = MakeSyncTree(type);
	if (type == 6)
	{
		auto& ped = static_cast<CPedSyncTree&>(*entity->syncTree);
		ped.Node<CSectorDataNode>()->record = { sectorX, 512, 0 };
		ped.Node<CPedGameStateDataNode>()->record.vehicleId = -1;
	}
	else if (type == 11)
	{
		auto& player = static_cast<CPlayerSyncTree&>(*entity->syncTree);
		player.Node<CSectorDataNode>()->record = { sectorX, 512, 0 };
		player.Node<CPedGameStateDataNode>()->record.vehicleId = -1;
	}
	else
	{
		// The cast is unchecked, so apart from 6 and 11 this helper may be given just the types
		// with an automobile tree, 0 and 12.
		auto& vehicle = static_cast<CAutomobileSyncTree&>(*entity->syncTree);
		vehicle.Node<CSectorDataNode>()->record = { sectorX, 512, 0 };
	}
	return entity;
}

class EntityPositions : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The x positions are 88 * 54 = 4752 for id 10, 188 * 54 = 10152 for the ped 11, 288 * 54
		// = 15552 for the player 12 and 388 * 54 = 20952 for id 0. They all differ, so the x alone
		// tells whose position was reported.
		g_entities = { { 10, Entity(0, 600) }, { 11, Entity(6, 700) }, { 12, Entity(11, 800) }, { 0, Entity(0, 900) } };
		g_lookups.clear();
		SetEntityLookup(&LookUp);
	}

	void TearDown() override
	{
		// The lookup is global state; left in place, it would reach the trees of later tests.
		SetEntityLookup(nullptr);
		g_entities.clear();
	}

	static float X(SyncTreeBase& tree)
	{
		float position[3];
		tree.GetPosition(position);
		return position[0];
	}
};

// The ped itself stands at x 54, the value expected whenever the vehicle is not used.
TEST_F(EntityPositions, PedInAVehicleReportsTheVehicle)
{
	CPedSyncTree ped;
	ped.Node<CSectorDataNode>()->record = { 513, 512, 0 };
	auto& state = ped.Node<CPedGameStateDataNode>()->record;
	struct Case
	{
		int32_t vehicleId;
		float x;
	};
	// -1: no vehicle; 0 is looked up like any id; 99 does not exist; 11 is a
	// ped and 12 a player, which are never taken as vehicles.
	for (const Case& c : { Case{ -1, 54.0f }, Case{ 10, 88 * 54.0f }, Case{ 0, 388 * 54.0f }, Case{ 99, 54.0f }, Case{ 11, 54.0f }, Case{ 12, 54.0f } })
	{
		state.vehicleId = c.vehicleId;
		g_lookups.clear();
		EXPECT_FLOAT_EQ(X(ped), c.x) << "vehicle " << c.vehicleId;
		// A ped or player is refused after the lookup, as its type is not known before, so those
		// cases still count one call. Just -1 skips it.
		EXPECT_EQ(g_lookups.size(), c.vehicleId == -1 ? 0u : 1u);
	}

	SetEntityLookup(nullptr);
	state.vehicleId = 10;
	EXPECT_FLOAT_EQ(X(ped), 54.0f) << "no game state: own position";
}

TEST_F(EntityPositions, PlayerOnAReferenceEntity)
{
	CPlayerSyncTree player;
	player.Node<CSectorDataNode>()->record = { 513, 512, 0 };
	auto& pos = player.Node<CPlayerSectorPosNode>()->record;
	pos.hasReferenceEntity = true;
	pos.referenceOffsetX = 1.5f;
	player.Node<CPedGameStateDataNode>()->record.vehicleId = -1;

	// The reference's position plus the offset: 10152 + 1.5 = 10153.5.
	pos.referenceEntityId = 11; // a ped standing at sector 700
	EXPECT_FLOAT_EQ(X(player), 188 * 54.0f + 1.5f);
	pos.referenceEntityId = 12; // another player: ignored, no offsets
	EXPECT_FLOAT_EQ(X(player), 54.0f);
	pos.referenceEntityId = 11;
	player.Node<CPedGameStateDataNode>()->record.vehicleId = 10;
	// The result is 4752 without the 1.5, because the vehicle's position replaces the sum.
	EXPECT_FLOAT_EQ(X(player), 88 * 54.0f) << "the vehicle wins";
	// The id is still 11 here, so this shows that the flag decides and not the id.
	pos.hasReferenceEntity = false;
	player.Node<CPedGameStateDataNode>()->record.vehicleId = -1;
	EXPECT_FLOAT_EQ(X(player), 54.0f);

	// A player standing on a ped that sits in a vehicle: three trees deep.
	static_cast<CPedSyncTree&>(*g_entities[11]->syncTree).Node<CPedGameStateDataNode>()->record.vehicleId = 10;
	pos.hasReferenceEntity = true;
	// The player has no vehicle of its own here. The reference ped reports its vehicle's 4752, and
	// the player's offset is added to that: 4753.5.
	EXPECT_FLOAT_EQ(X(player), 88 * 54.0f + 1.5f);
}

TEST(Accessors, PopulationTypeFallsBackToTheCreationNode)
{
	CAutomobileSyncTree vehicle;
	vehicle.Node<CVehicleCreationDataNode>()->record.populationType = 7;
	uint32_t population = 0;
	ASSERT_TRUE(vehicle.GetPopulationType(population));
	EXPECT_EQ(population, 7u);
	auto* script = vehicle.Node<CVehicleScriptGameStateDataNode>();
	// Any positive length marks the script node as received; the accessor does not look at the
	// number itself.
	script->length = 44;
	script->record.populationType = 0;
	ASSERT_TRUE(vehicle.GetPopulationType(population));
	EXPECT_EQ(population, 0u) << "any received script state wins, also 0";

	// The ped's script node has had no update, so the creation value is used here too.
	CPedSyncTree ped;
	ped.Node<CPedCreationDataNode>()->record.populationType = 2;
	ASSERT_TRUE(ped.GetPopulationType(population));
	EXPECT_EQ(population, 2u);
}

TEST(Accessors, ObjectMapBlockOnlyForMapObjectKinds)
{
	CObjectSyncTree object;
	auto& creation = object.Node<CObjectCreationDataNode>()->record;
	// Goes through 0 to 31 so that a kind next to the two accepted ones, such as 1 or 3, is seen
	// to give null.
	for (uint32_t kind = 0; kind < 32; ++kind)
	{
		creation.creationKind = kind;
		const ObjectDummyState* block = object.GetObjectDummyState();
		if (kind == 0 || kind == 2)
		{
			EXPECT_EQ(block, &creation.mapObject);
		}
		else
		{
			EXPECT_EQ(block, nullptr) << kind;
		}
	}
}

// The one test that parses an update, because the frame index is set by Parse and not by the
// accessors.
TEST(Accessors, PedGameStateFrameIndexFollowsTheLatestUpdate)
{
	auto tree = MakeSyncTree(6);
	EXPECT_EQ(tree->GetPedGameStateFrameIndex(), 0u);
	sync_test::Bits pedGameState = sync_test::Bits().zeros(60);
	// script flag 0; state group, inner group, game-state group; global flags,
	// dynamic entity and physical game state absent; ped game state present.
	sync_test::Bits body = sync_test::Bits().b(0).b(1).b(1).b(1).b(0).b(0).b(0).b(1).node(pedGameState);
	// The same bytes are parsed twice with a fresh buffer, so the index is shown to advance with
	// the frame even when the content is unchanged.
	for (uint64_t frame : { 41u, 42u })
	{
		SyncParseState state{ ky::BitBuffer(body.bytes()), 1, nullptr, frame, 2 };
		tree->Parse(state);
		EXPECT_EQ(tree->GetPedGameStateFrameIndex(), frame);
	}
}
}
