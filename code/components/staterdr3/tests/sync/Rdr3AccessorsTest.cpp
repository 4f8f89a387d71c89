// What every rdr3 tree answers: the whole accessor matrix, the empty
// answers, the positions of every kind and the values read from parsed
// creation nodes.

#include "Rdr3Shapes.h"
#include "Rdr3TreeWalk.h"

#include <functional>
#include <map>
#include <set>

namespace
{
using namespace ky::sync;
using sync_test::Bits;

// Entity type numbers that share the whole vehicle answer set; the slot table, the accessor matrix
// and the fresh-vehicle test all read it, so a type added here is expected to answer in each of
// those places.
const std::set<int> kVehicles{ 1, 2, 3, 5, 10, 11, 13, 14, 15 };
// Types outside kVehicles that still answer GetScriptHash. Type 12 is in neither set, which is why
// the player case at the end of the creation test expects no script hash.
const std::set<int> kScripted{ 0, 6, 7, 8, 17, 18, 19, 20, 21, 24, 25, 26 };

// Takes the first set by value, so kVehicles itself stays unchanged while the table below is built
// from it. These sets are defined above that table because globals in one file are initialised in
// order of definition.
std::set<int> Join(std::set<int> a, const std::set<int>& b)
{
	a.insert(b.begin(), b.end());
	return a;
}

// The record slots each type answers; every other slot must give null.
const std::map<std::string, std::set<int>> kRecordSlots{
	{ "GetVehicleGameState", kVehicles },
	{ "GetEntityOrientation", Join(kVehicles, { 6, 8 }) },
	{ "GetAngVelocity", Join(kVehicles, { 6, 8 }) },
	{ "GetVelocity", Join(kVehicles, { 0, 6, 7, 8, 12, 21 }) },
	{ "GetVehicleSteering", kVehicles },
	{ "GetBoatState", { 3 } },
	{ "GetPedOrientation", { 0, 7, 12, 21 } },
	{ "GetPlayerCamera", { 12 } },
};

struct RecordSlot
{
	const char* name;
	std::function<bool(SyncTreeBase&)> answers;
};

// Builds the list from the KY_SYNC_RECORD_SLOTS macro, so a slot added there is tested without an
// edit here; until it gets a row in kRecordSlots it is expected to answer null for every type.
std::vector<RecordSlot> RecordSlots()
{
	std::vector<RecordSlot> slots;
// The macro parameter is used twice: as a string for the table lookup and as the accessor called
// on the tree. A slot counts as answered when that accessor returns a non-null pointer.
#define KY_TEST_SLOT(name, ...) slots.push_back({ #name, [](SyncTreeBase& tree) { return tree.name() != nullptr; } });
	KY_SYNC_RECORD_SLOTS(KY_TEST_SLOT)
#undef KY_TEST_SLOT
	return slots;
}

// Calls an accessor that reports success by its bool and delivers through a reference, and also
// checks that a refusal writes nothing. The result is copied to the optional value either way, so
// after a refusal the caller gets the 0x5A marker.
template<typename Out>
bool Answers(bool (SyncTreeBase::*accessor)(Out&), SyncTreeBase& tree, Out* value = nullptr)
{
	// The marker is non-zero, so an accessor that returns false yet clears the value is caught,
	// and a zero seen after a true answer was really written.
	Out out = Out(0x5A);
	bool answered = (tree.*accessor)(out);
	if (!answered)
	{
		EXPECT_EQ(out, Out(0x5A)) << "an empty answer leaves the out value alone";
	}
	if (value != nullptr)
	{
		*value = out;
	}
	return answered;
}

std::array<float, 3> Position(SyncTreeBase& tree)
{
	// Starts from 1, 2, 3 so that an accessor that leaves the array untouched can't pass for one
	// that answered zeros.
	std::array<float, 3> position{ 1, 2, 3 };
	tree.GetPosition(position.data());
	return position;
}

void ExpectPosition(SyncTreeBase& tree, float x, float y, float z, const std::string& what = "")
{
	std::array<float, 3> position = Position(tree);
	EXPECT_FLOAT_EQ(position[0], x) << what;
	EXPECT_FLOAT_EQ(position[1], y) << what;
	EXPECT_FLOAT_EQ(position[2], z) << what;
}

TEST(Rdr3Accessors, EveryTypeAnswersExactlyItsSlots)
{
	for (int type = 0; type < rdr3::kEntityTypeCount; ++type)
	{
		std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(type);
		for (const RecordSlot& slot : RecordSlots())
		{
			auto expected = kRecordSlots.find(slot.name);
			// A slot name missing from the table gives an iterator at the end, which means null is
			// expected from this type and every other.
			bool answers = expected != kRecordSlots.end() && expected->second.count(type) != 0;
			EXPECT_EQ(slot.answers(*tree), answers) << slot.name << " of type " << type;
		}
		EXPECT_EQ(tree->GetPedGameStateFrameIndex(), 0u);
		EXPECT_EQ(tree->GetObjectDummyState(), nullptr);
		bool vehicle = kVehicles.count(type) != 0;
		// Beyond the vehicles, type 7 answers both population type and model, while type 12
		// answers the model alone; the trailing type number identifies the failing tree.
		EXPECT_EQ(Answers(&SyncTreeBase::GetPopulationType, *tree), vehicle || type == 7) << type;
		EXPECT_EQ(Answers(&SyncTreeBase::GetModelHash, *tree), vehicle || type == 7 || type == 12) << type;
		EXPECT_EQ(Answers(&SyncTreeBase::GetScriptHash, *tree), vehicle || kScripted.count(type) != 0) << type;
	}
}

TEST(Rdr3Accessors, FreshVehicleIsAtTheGridCornerWithZeroValues)
{
	for (int type : kVehicles)
	{
		std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(type);
		// Nothing has been parsed, so all sectors are 0: (0 - 512) * 54 = -27648 for x and y, and
		// 0 * 69 - 1700 = -1700 for z.
		ExpectPosition(*tree, -27648.0f, -27648.0f, -1700.0f, std::to_string(type));
		uint32_t value = 1;
		EXPECT_TRUE(Answers(&SyncTreeBase::GetPopulationType, *tree, &value));
		EXPECT_EQ(value, 0u);
		EXPECT_TRUE(Answers(&SyncTreeBase::GetModelHash, *tree, &value));
		EXPECT_EQ(value, 0u);
		EXPECT_TRUE(Answers(&SyncTreeBase::GetScriptHash, *tree, &value));
		EXPECT_EQ(value, 0u);
	}
}

TEST(Rdr3Accessors, TreesWithoutAPositionAnswerTheEmptyOne)
{
	// These types still write an answer: x and y are 0 here, not the -27648 of a fresh sector
	// tree, and z is -1700. The 1, 2, 3 start in Position proves that the values were written.
	for (int type : { 9, 16, 18, 19, 22, 24, 25, 26, 29 })
	{
		ExpectPosition(*MakeSyncTree(type), 0.0f, 0.0f, -1700.0f, std::to_string(type));
	}
}

// Parses a sync (or create) body in which only the named nodes are present.
void ParseNodes(SyncTreeBase& tree, int type, int syncType, const std::map<std::string, Bits>& bodies, SyncEntityState* entity = nullptr)
{
	sync_test::Model model(sync_test::Rdr3TreeShape(type), true);
	// Hands out pointers into the caller's map, with null meaning that the node is absent. The map
	// has to outlive the ClientBody call below.
	auto payload = [&](const std::string& name, int) {
		auto found = bodies.find(name);
		return found != bodies.end() ? &found->second : nullptr;
	};
	// Sync bodies are sent with the script flag set, so script-gated nodes such as
	// CEntityScriptInfoDataNode can be reached; a create passes 0.
	Bits body = model.ClientBody(syncType, syncType == 2 ? 1 : 0, payload);
	SyncParseState state{ ky::BitBuffer(body.bytes()), 1, entity, 1, syncType };
	syncType == 1 ? tree.ParseCreate(state) : tree.Parse(state);
	// The parser must stop exactly at the end of the body, or the model's shape and the real tree
	// disagree. ASSERT leaves just this helper, so the calling test goes on to its own checks.
	ASSERT_EQ(state.buffer.GetCurrentBit(), body.size());
}

// Sector 513, 511, 25 starts at (513 - 512) * 54 = 54, (511 - 512) * 54 = -54 and 25 * 69 - 1700 =
// 25.
const Bits kSector = Bits().u(10, 513).u(10, 511).u(6, 25);
// Twelve bits span one sector: 4095 is the full 54 units in x or 69 in z, and 0 is the sector's
// low edge.
const Bits kSectorPosition = Bits().u(12, 4095).u(12, 0).u(12, 4095);

TEST(Rdr3Accessors, SectorTreesAddTheSectorAndThePositionInIt)
{
	for (int type : { 1, 7, 12, 0, 27, 28 })
	{
		std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(type);
		ParseNodes(*tree, type, 2, { { "CSectorDataNode", kSector }, { "CSectorPositionDataNode", kSectorPosition } });
		// The two nodes add up: x is 54 + 54 = 108, y is -54 + 0 and z is 25 + 69 = 94.
		ExpectPosition(*tree, 54.0f + 54.0f, -54.0f, 25 * 69.0f + 69.0f - 1700.0f, std::to_string(type));
	}
}

TEST(Rdr3Accessors, ObjectReadsItsOwnSectorNodesAndAPickupOnlyItsSector)
{
	std::shared_ptr<SyncTreeBase> object = MakeSyncTree(6);
	// The object's position node has one extra leading bit before its three 12-bit fields, unlike
	// the shared sector position node.
	ParseNodes(*object, 6, 2, { { "CObjectSectorDataNode", kSector }, { "CObjectSectorPosNode", Bits().b(0).u(12, 4095).u(12, 0).u(12, 0) } });
	ExpectPosition(*object, 108.0f, -54.0f, 25 * 69.0f - 1700.0f);

	std::shared_ptr<SyncTreeBase> pickup = MakeSyncTree(8);
	// The pickup's position node is filled with maximum values on purpose: the expected 54, -54,
	// 25 is the bare sector corner, so any use of that node would show.
	ParseNodes(*pickup, 8, 2, { { "CSectorDataNode", kSector }, { "CPickupSectorPosNode", Bits().u(12, 4095).u(12, 4095).u(12, 4095) } });
	ExpectPosition(*pickup, 54.0f, -54.0f, 25 * 69.0f - 1700.0f);
}

TEST(Rdr3Accessors, DoorHerdAndProjectileReadTheirOwnNodes)
{
	std::shared_ptr<SyncTreeBase> door = MakeSyncTree(4);
	// The door's position comes from a creation node, so this case parses a create body (kind 1)
	// where the herd and projectile use a sync. The largest signed 31-bit value, 2^30 - 1, maps to
	// the map edge at 27648.
	ParseNodes(*door, 4, 1, { { "CDoorCreationDataNode", Bits().s(31, (1 << 30) - 1).s(31, 0).u(31, 0).u(32, 0) } });
	ExpectPosition(*door, 27648.0f, 0.0f, -1700.0f);

	std::shared_ptr<SyncTreeBase> herd = MakeSyncTree(20);
	// Full-scale fields give 5, 300 and 20; the height is then lowered by 1700, so z is -1680.
	ParseNodes(*herd, 20, 2, { { "CHerdPositionNode", Bits().zeros(19).b(1).zeros(3).u(6, 63).u(10, 1023).u(6, 63) } });
	ExpectPosition(*herd, 5.0f, 300.0f, 20.0f - 1700.0f);

	std::shared_ptr<SyncTreeBase> projectile = MakeSyncTree(23);
	// The leading 1 selects the short form, which implies sector 512, 512, 0 and so adds nothing
	// to x and y. The maximum 65535 gives 17 and 1023 gives 8, hence z = -1692.
	ParseNodes(*projectile, 23, 2, { { "CWorldProjectileDataNode", Bits().b(1).zeros(1).u(16, 65535).u(16, 0).u(10, 1023) } });
	ExpectPosition(*projectile, 17.0f, 0.0f, 8.0f - 1700.0f);
}

TEST(Rdr3Accessors, CreationNodesGiveModelAndPopulationType)
{
	std::shared_ptr<SyncTreeBase> automobile = MakeSyncTree(1);
	// Two bodies go into the same tree: the create brings model and population type, the later
	// sync brings the script hash. Reading all three afterwards shows that the sync left the
	// creation values alone.
	ParseNodes(*automobile, 1, 1, { { "CVehicleCreationDataNode", Bits().u(32, 0xC0FFEE).u(4, 9) } });
	ParseNodes(*automobile, 1, 2, { { "CEntityScriptInfoDataNode", Bits().b(1).u(32, 0x5C417).u(32, 0).b(0).b(0).u(32, 0).b(0).u(3, 0) } });
	uint32_t value = 0;
	EXPECT_TRUE(automobile->GetModelHash(value));
	EXPECT_EQ(value, 0xC0FFEEu);
	EXPECT_TRUE(automobile->GetPopulationType(value));
	EXPECT_EQ(value, 9u);
	EXPECT_TRUE(automobile->GetScriptHash(value));
	EXPECT_EQ(value, 0x5C417u);

	std::shared_ptr<SyncTreeBase> ped = MakeSyncTree(7);
	ParseNodes(*ped, 7, 1, { { "CPedCreationInfoDataNode", Bits().u(4, 6).u(32, 0xBEEF) } });
	EXPECT_TRUE(ped->GetModelHash(value));
	EXPECT_EQ(value, 0xBEEFu);
	EXPECT_TRUE(ped->GetPopulationType(value));
	EXPECT_EQ(value, 6u);

	std::shared_ptr<SyncTreeBase> player = MakeSyncTree(12);
	// A player's model arrives in a sync node, not in a create, and the tree refuses the other two
	// questions even after a parse.
	ParseNodes(*player, 12, 2, { { "CPlayerModelDataNode", Bits().u(32, 0xF00D) } });
	EXPECT_TRUE(player->GetModelHash(value));
	EXPECT_EQ(value, 0xF00Du);
	EXPECT_FALSE(Answers(&SyncTreeBase::GetPopulationType, *player));
	EXPECT_FALSE(Answers(&SyncTreeBase::GetScriptHash, *player));
}

// The prop-set cases: the game state's entities by object id.
std::map<uint32_t, std::shared_ptr<SyncEntityState>> g_entities;

std::shared_ptr<SyncEntityState> LookUp(uint32_t objectId)
{
	auto found = g_entities.find(objectId);
	return found != g_entities.end() ? found->second : nullptr;
}

// Sets up a small game state: entity 5 is a vehicle at a known position and entity 6 is a prop
// set. The lookup hook and g_entities are shared by the whole process, so each test has to install
// and clear both.
class PropSetPosition : public ::testing::Test
{
protected:
	void SetUp() override
	{
		auto vehicle = std::make_shared<SyncEntityState>();
		vehicle->type = 1;
		vehicle->syncTree = MakeSyncTree(1);
		auto& tree = dynamic_cast<rdr3::CAutomobileSyncTree&>(*vehicle->syncTree);
		CSectorDataNode sector;
		// Sector 512 starts at 0 and height sector 30 at 30 * 69 - 1700 = 370, so with the inner
		// offset 1, 2, 3 the vehicle stands at 1, 2, 373.
		sector.sectorX = 512;
		sector.sectorY = 512;
		sector.sectorZ = 30;
		tree.WriteNode(sector, 1, 1);
		tree.WriteNode(CSectorPositionDataNode{ 1, 2, 3 }, 1, 1);
		g_entities[5] = vehicle;

		auto other = std::make_shared<SyncEntityState>();
		other->type = rdr3::kEntityTypePropSet;
		other->syncTree = MakeSyncTree(rdr3::kEntityTypePropSet);
		g_entities[6] = other;
		SetEntityLookup(&LookUp);
	}

	void TearDown() override
	{
		// The hook is reset as well as the map, so that later tests in this process don't find a
		// lookup installed.
		SetEntityLookup(nullptr);
		g_entities.clear();
	}

	// Builds a prop set with the offset 0.5, 0, 1 and the given link. It isn't entered in
	// g_entities, so the lookup can find its parent but not the prop set itself.
	std::shared_ptr<SyncTreeBase> PropSet(bool hasLink, int16_t parent)
	{
		std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(rdr3::kEntityTypePropSet);
		rdr3::CPropSetCreationDataNode creation;
		creation.hasLink = hasLink;
		creation.objectId = parent;
		creation.positionX = 0.5f;
		creation.positionZ = 1.0f;
		dynamic_cast<rdr3::CPropSetSyncTree&>(*tree).WriteNode(creation, 1, 1);
		return tree;
	}
};

TEST_F(PropSetPosition, LinkedToAVehicleItSitsAtItsOffsetFromIt)
{
	// The vehicle's 1, 2, 373 plus the offset 0.5, 0, 1 gives 1.5, 2, 374.
	ExpectPosition(*PropSet(true, 5), 1.5f, 2.0f, 374.0f);
}

TEST_F(PropSetPosition, LinkedToNothingOrToAPropSetItIsNowhere)
{
	// A lookup that finds no entity gives the empty position, not the prop set's own offset.
	// Entity 6 exists, but a prop set isn't accepted as a parent and gives the same answer.
	ExpectPosition(*PropSet(true, 9), 0.0f, 0.0f, -1700.0f, "missing parent");
	ExpectPosition(*PropSet(true, 6), 0.0f, 0.0f, -1700.0f, "prop-set parent");
}

TEST_F(PropSetPosition, UnlinkedOrWithoutAGameStateItIsAtItsOwnPosition)
{
	// The parent id 5 is valid here, yet the link flag decides: without it the stored position is
	// taken as absolute.
	ExpectPosition(*PropSet(false, 5), 0.5f, 0.0f, 1.0f, "not linked");
	SetEntityLookup(nullptr);
	// Having no lookup at all differs from a lookup that returns null: the link is ignored and the
	// stored position is used.
	ExpectPosition(*PropSet(true, 5), 0.5f, 0.0f, 1.0f, "no game state");
}

TEST_F(PropSetPosition, AskingTheParentHoldsNoLockOfItsOwn)
{
	std::shared_ptr<SyncTreeBase> propSet = PropSet(true, 5);
	// Visit holds the parent's lock while the callback runs. Locking it again from the same thread
	// throws instead of hanging, so the exception proves that the prop set asks its parent through
	// the parent's own lock.
	g_entities[5]->syncTree->Visit([&](NodeBase&) {
		float position[3];
		EXPECT_THROW(propSet->GetPosition(position), std::system_error) << "the parent is locked by this thread";
		return true;
	});
	propSet->Visit([&](NodeBase&) {
		EXPECT_THROW(Position(*propSet), std::system_error);
		return true;
	});
	// Both failed calls must have released whatever they had locked, or this one would throw too.
	ExpectPosition(*propSet, 1.5f, 2.0f, 374.0f);
}
}
