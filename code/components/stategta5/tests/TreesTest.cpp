/*
 * Checks the sync trees of all fourteen entity types against a model of the same tree. The fixture
 * makes a tree and a Model for one type, Parse feeds a body to the pair, and ExpectWritten
 * compares what the tree writes with what the model predicts for a request. Frame indices and
 * acknowledgement sets are read through Visit, whose order must match the model's preorder list.
 * The model carries state from one parse to the next, so the order of calls within a test matters.
 */
#include "stateengine/src/sync/SyncTreeBase.h"
#include "TreeChecks.h"

#include <map>

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using sync_test::Model;

// Visits is the sum of the two node counts, since groups are visited as well as leaves: Automobile
// has 28 + 9 = 37.
struct TreeCounts
{
	int entityType;
	const char* name;
	int dataNodes;
	int parentNodes;
	int visits;
};

constexpr TreeCounts kTrees[] = {
	{ 0, "Automobile", 28, 9, 37 },
	{ 1, "Bike", 28, 9, 37 },
	{ 2, "Boat", 28, 9, 37 },
	{ 3, "Door", 7, 4, 11 },
	{ 4, "Heli", 30, 9, 39 },
	{ 5, "Object", 19, 8, 27 },
	{ 6, "Ped", 35, 9, 44 },
	{ 7, "Pickup", 18, 7, 25 },
	{ 8, "PickupPlacement", 4, 1, 5 },
	{ 9, "Plane", 29, 9, 38 },
	{ 10, "Submarine", 29, 9, 38 },
	{ 11, "Player", 35, 9, 44 },
	{ 12, "Trailer", 28, 9, 37 },
	{ 13, "Train", 28, 9, 37 },
};

// Node bodies with fields the accessors show; every other node gets a
// distinct filler of its own length.
std::map<std::string, Bits> MeaningfulBodies()
{
	std::map<std::string, Bits> bodies;
	// Sector 513, 511, 25 with zero offsets is the point (54, -54, 25) that the position check
	// expects: (513 - 512) * 54, (511 - 512) * 54 and 25 * 69 - 1700.
	bodies["CSectorDataNode"] = Bits().u(10, 513).u(10, 511).u(6, 25);
	bodies["CSectorPositionDataNode"] = Bits().u(12, 0).u(12, 0).u(12, 0);
	bodies["CObjectSectorPosNode"] = Bits().b(0).u(12, 0).u(12, 0).u(12, 0);
	bodies["CPedSectorPosMapNode"] = Bits().u(12, 0).u(12, 0).u(12, 0).b(0);
	bodies["CPlayerSectorPosNode"] = Bits().b(0).u(12, 0).u(12, 0).u(12, 0);
	// Population type 9 is above 7, so no population flag follows it; with 7 or less the body
	// would need one more bit.
	bodies["CVehicleCreationDataNode"] = Bits().u(32, 0xC0FFEE).u(4, 9).u(16, 1).u(19, 1000).u(3, 2).u(32, 5).b(0).b(0).b(0);
	bodies["CPedCreationDataNode"] = Bits().b(0).b(0).u(4, 9).u(32, 0xC0FFEE).u(16, 0).b(0).u(32, 0).b(0).b(0).b(0).u(13, 0).b(0);
	bodies["CObjectCreationDataNode"] = Bits().u(5, 1).u(32, 0xC0FFEE).b(0).b(0).zeros(1).b(0).b(0).zeros(1).zeros(1);
	bodies["CPlayerAppearanceDataNode"] = Bits().u(32, 0xC0FFEE);
	bodies["CEntityScriptInfoDataNode"] = Bits().b(1).u(32, 0x5C417).u(32, 0).b(0).b(0).u(32, 0).b(0).u(3, 0);
	bodies["CPhysicalGameStateDataNode"] = Bits().b(1).b(0).b(0).b(0).zeros(1);
	int build = sync_test::Build();
	// The bits before the population type grow by one at each of three builds. The type is 3 here
	// and 9 in the creation body, so a reader can tell which node answered.
	bodies["CVehicleScriptGameStateDataNode"] = Bits().zeros(32 + (build >= 2060) + (build >= 2944) + (build >= 3095)).b(0).u(4, 3);
	bodies["CPedScriptGameStateDataNode"] = Bits().u(4, 3);
	bodies["CDoorCreationDataNode"] = Bits().u(32, 0).s(19, 10).s(19, 20).u(19, 30).b(1).zeros(1);
	bodies["CPickupPlacementCreationDataNode"] = Bits().b(0).s(19, 10).s(19, 20).u(19, 30);
	return bodies;
}

class Trees : public ::testing::TestWithParam<TreeCounts>
{
protected:
	void SetUp() override
	{
		m_tree = MakeSyncTree(GetParam().entityType);
		// A fatal failure in SetUp keeps the test body from running, so the tests may use m_tree
		// unchecked.
		ASSERT_TRUE(m_tree);
		m_entity.type = GetParam().entityType;
	}

	// A filler payload per leaf and pass, so no two stored bodies agree.
	const Bits* Payload(const std::string& name, int leaf, int pass)
	{
		auto meaningful = m_meaningful.find(name);
		if (meaningful != m_meaningful.end())
		{
			return &meaningful->second;
		}
		// Built on first use and then reused for the same leaf and pass. The returned pointer
		// stays good while more fillers are added, because a std::map does not move its elements.
		Bits& filler = m_fillers[{ leaf, pass }];
		if (filler.size() == 0)
		{
			// Leaf 4 in pass 2 gets the value 30 and 5 + 3 + 4 + 1 = 13 bits. The varied length
			// makes a node read with its neighbour's size show up.
			filler.u(5, uint32_t(leaf * 7 + pass)).u(3, 5).zeros(leaf % 11).b(1);
		}
		return &filler;
	}

	void Parse(int syncType, int scriptFlag, int pass, uint64_t frameIndex, uint32_t timestamp)
	{
		sync_test::ParseModelBody(*m_tree, m_model, &m_entity, syncType, scriptFlag, [&](const std::string& name, int leaf) { return Payload(name, leaf, pass); }, frameIndex, timestamp);
	}

	void ExpectWritten(const Model::UnparseRequest& request, const char* what)
	{
		sync_test::ExpectWrittenAsModel(*m_tree, m_model, request, what);
	}

	// Each leaf's frame index in tree order, as the visitor sees them.
	std::vector<uint64_t> Frames()
	{
		std::vector<uint64_t> frames;
		size_t node = 0;
		m_tree->Visit([&](NodeBase& base) {
			// The index advances for groups too, or it would lose step with the visitor; a group
			// is known by its empty name.
			if (!m_model.preorder[node++]->name.empty())
			{
				frames.push_back(base.frameIndex);
			}
			return true;
		});
		return frames;
	}

	void ExpectFramesMatchTheModel()
	{
		std::vector<uint64_t> expected;
		for (const auto& leaf : m_model.leaves)
		{
			expected.push_back(leaf.frameIndex);
		}
		EXPECT_EQ(Frames(), expected);
	}

	std::shared_ptr<SyncTreeBase> m_tree;
	SyncEntityState m_entity;
	Model m_model{ GetParam().entityType };
	std::map<std::string, Bits> m_meaningful = MeaningfulBodies();
	std::map<std::pair<int, int>, Bits> m_fillers;
};

TEST_P(Trees, VisitsEveryNodeOnceRootFirstWhateverTheVisitorAnswers)
{
	EXPECT_EQ(m_model.DataNodes(), GetParam().dataNodes);
	EXPECT_EQ(int(m_model.preorder.size()), GetParam().visits);
	int visits = 0;
	int parents = 0;
	// The visitor answers false throughout, and the full count must still be reached. Telling
	// groups by an empty acknowledgement set works on a fresh tree alone, as a parsed leaf has an
	// empty set as well.
	m_tree->Visit([&](NodeBase& node) {
		// Leaves start acknowledged by every client, groups by none.
		bool isParent = node.ackedClients.none();
		parents += isParent;
		if (visits++ == 0)
		{
			EXPECT_TRUE(isParent) << "the root comes first";
		}
		return false;
	});
	EXPECT_EQ(visits, GetParam().visits);
	EXPECT_EQ(parents, GetParam().parentNodes);
	// An empty std::function throws when called, so this shows the visitor is really invoked
	// without a check.
	EXPECT_THROW(m_tree->Visit(NodeVisitor()), std::bad_function_call);
	m_tree->Visit([](NodeBase&) { return true; }) ;
}

TEST_P(Trees, FreshTreeWritesOnlyFlagAndPresenceBits)
{
	ExpectWritten({ 1 }, "fresh creation");
	ExpectWritten({ 2 }, "fresh sync");
	ExpectWritten({ 4 }, "fresh migration");
	ky::BitBuffer out(size_t(16));
	SyncUnparseState other;
	other.buffer = &out;
	// Matches none of the creation, sync and migration types 1, 2 and 4, so no node may write, not
	// even a presence bit.
	other.syncType = 0x80;
	EXPECT_FALSE(m_tree->Unparse(other));
	EXPECT_EQ(out.GetCurrentBit(), 0);
}

TEST_P(Trees, CreationBodyNeverReadsScriptNodes)
{
	Parse(1, 0, 1, 10, 111);
	ExpectFramesMatchTheModel();
	size_t node = 0;
	int leaf = 0;
	m_tree->Visit([&](NodeBase& base) {
		const auto* shape = m_model.preorder[node++];
		if (!shape->name.empty())
		{
			if (shape->scriptGate != 0)
			{
				EXPECT_EQ(base.frameIndex, 0u) << shape->name;
				EXPECT_TRUE(base.ackedClients.all()) << shape->name;
			}
			else if (m_model.leaves[leaf].received)
			{
				// New data makes earlier acknowledgements void: the set goes from all clients to
				// none.
				EXPECT_TRUE(base.ackedClients.none()) << shape->name;
			}
			++leaf;
		}
		return true;
	});
	EXPECT_EQ(m_entity.maxFrameIndex, 10u);
	ExpectWritten({ 1 }, "creation body");
	ExpectWritten({ 1, 0, 0, true }, "creation body, script nodes only");
}

TEST_P(Trees, SyncBodiesAndTheUnparseFilters)
{
	Parse(1, 0, 1, 10, 111);
	// Script flag 1 lets this body carry the script nodes that the creation body left out.
	Parse(2, 1, 2, 20, 222);
	ExpectFramesMatchTheModel();
	ExpectWritten({ 2, 0 }, "everything");
	ExpectWritten({ 2, 10 }, "changed since the creation");
	// The frame filter is strict: nodes stamped 20 do not count as changed since 20.
	ExpectWritten({ 2, 20 }, "nothing changed");
	ExpectWritten({ 2, 0, 111 }, "creation timestamp only");
	ExpectWritten({ 2, 0, 222 }, "sync timestamp only");
	ExpectWritten({ 2, 0, 0, true }, "script nodes only");
	ExpectWritten({ 4, 0 }, "migration");
	ExpectWritten({ 1 }, "creation after a sync");

	// First bit 0: the script nodes keep what they had.
	Parse(2, 0, 3, 30, 333);
	// Script nodes must still show frame 20 while the other nodes this body carried move to 30.
	ExpectFramesMatchTheModel();
	ExpectWritten({ 2, 0 }, "after a sync without script nodes");
	ExpectWritten({ 2, 20 }, "changed by that sync");
}

TEST_P(Trees, EmptySyncBodyChangesNothing)
{
	Parse(1, 0, 1, 10, 111);
	SyncParseState state{ ky::BitBuffer(std::span<const uint8_t>()), 5, &m_entity, 99, 2 };
	m_tree->Parse(state);
	// With no bits to read the flag becomes 0. The model is not told of this parse, so matching it
	// proves that no frame index moved.
	EXPECT_EQ(state.scriptFlag, 0);
	ExpectFramesMatchTheModel();
}

TEST_P(Trees, AnswersTheComputedSlotsFromParsedNodes)
{
	Parse(1, 0, 1, 10, 111);
	Parse(2, 1, 2, 20, 222);
	int type = GetParam().entityType;
	bool vehicle = type == 0 || type == 1 || type == 2 || type == 4 || type == 9 || type == 10 || type == 12 || type == 13;

	// The 1 here and the 99 below are markers: a getter that returns false must leave its argument
	// untouched.
	uint32_t model = 1;
	bool hasModel = m_tree->GetModelHash(model);
	EXPECT_EQ(hasModel, vehicle || type == 5 || type == 6 || type == 11);
	EXPECT_EQ(model, hasModel ? 0xC0FFEEu : 1u);

	uint32_t script = 1;
	bool hasScript = m_tree->GetScriptHash(script);
	EXPECT_EQ(hasScript, vehicle || type == 5 || type == 6 || type == 7);
	EXPECT_EQ(script, hasScript ? 0x5C417u : 1u);

	bool visible = false;
	EXPECT_EQ(m_tree->IsEntityVisible(visible), type != 3 && type != 8);
	EXPECT_EQ(visible, type != 3 && type != 8);

	uint32_t population = 99;
	bool hasPopulation = m_tree->GetPopulationType(population);
	EXPECT_EQ(hasPopulation, vehicle || type == 6);
	EXPECT_EQ(population, hasPopulation ? 3u : 99u) << "the script state wins once received";

	float position[3] = {};
	m_tree->GetPosition(position);
	if (type == 3 || type == 8)
	{
		// Doors and pickup placements take their position from the creation node's 19-bit
		// coordinates, not from a sector. Raw 30 for z gives about -1699.75.
		EXPECT_NEAR(position[0], 10 * 0.10546915f, 1e-5);
		EXPECT_NEAR(position[1], 20 * 0.10546915f, 1e-5);
		EXPECT_NEAR(position[2], 30 * 0.0084228674f - 1700.0f, 1e-3);
	}
	else
	{
		EXPECT_FLOAT_EQ(position[0], 54.0f);
		EXPECT_FLOAT_EQ(position[1], -54.0f);
		EXPECT_FLOAT_EQ(position[2], 25.0f);
	}
}

INSTANTIATE_TEST_SUITE_P(AllTypes, Trees, ::testing::ValuesIn(kTrees), [](const auto& info) { return std::string(info.param.name); });

TEST(MakeSyncTree, TypesOutsideTheTableGiveNoTree)
{
	// 14 and -1 are the nearest values outside the valid range of 0 to 13.
	EXPECT_FALSE(MakeSyncTree(14));
	EXPECT_FALSE(MakeSyncTree(-1));
	auto first = MakeSyncTree(0);
	auto second = MakeSyncTree(0);
	ASSERT_TRUE(first && second);
	EXPECT_NE(first.get(), second.get());
	// A count of 1 means the caller is the sole owner and no shared copy is held elsewhere.
	EXPECT_EQ(first.use_count(), 1);
}
}
