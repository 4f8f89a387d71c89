// The rdr3 trees against the shape lists: node counts, the visit order and
// tags, the factory, the fresh state, and bodies written by the test-side
// model parsed and written back in every kind.

#include "Rdr3Shapes.h"
#include "TreeChecks.h"
#include "Rdr3TreeWalk.h"

#include <map>
#include <set>
#include <typeindex>

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using sync_test::Model;
using sync_test::NodeView;
using sync_test::Shape;

// One row of the expected counts.
struct ShapeCounts
{
	// Repeats the row's index, so that a test can notice a row that is missing or out of place.
	int entityType;
	int dataNodes;
	int parentNodes;
};

// Node wrappers and parent nodes of every type, as the shape table lists them.
constexpr ShapeCounts kCounts[] = {
	{ 0, 50, 11 }, { 1, 30, 9 }, { 2, 30, 9 }, { 3, 30, 9 }, { 4, 6, 5 }, { 5, 32, 9 }, { 6, 22, 8 }, { 7, 55, 11 }, { 8, 18, 7 }, { 9, 4, 1 },
	{ 10, 31, 9 }, { 11, 31, 9 }, { 12, 64, 11 }, { 13, 30, 9 }, { 14, 32, 9 }, { 15, 35, 9 }, { 16, 1, 1 }, { 17, 6, 1 }, { 18, 6, 5 },
	{ 19, 6, 5 }, { 20, 6, 1 }, { 21, 50, 11 }, { 22, 2, 1 }, { 23, 5, 5 }, { 24, 23, 1 }, { 25, 14, 1 }, { 26, 8, 1 }, { 27, 9, 1 },
	{ 28, 8, 1 }, { 29, 4, 1 },
};

// Lists a parent before its children and the children in order, the order in which the trees are
// visited. The pointers refer into the given shape, which must outlive the list and stay
// unchanged.
void Preorder(const Shape& shape, std::vector<const Shape*>& out)
{
	out.push_back(&shape);
	for (const Shape& child : shape.children)
	{
		Preorder(child, out);
	}
}

// Writes one word per node, W for a leaf and P for a parent, then the three tags, such as
// "W127,87,0 ". Names are not part of the text.
std::string Tags(const std::vector<NodeView>& nodes)
{
	std::string out;
	for (const NodeView& node : nodes)
	{
		out += (node.leaf ? "W" : "P") + std::to_string(node.inclusion) + "," + std::to_string(node.presence) + "," +
			std::to_string(node.scriptGate) + " ";
	}
	return out;
}

// Must produce exactly the format of the overload above, since the two strings are compared with
// each other. An empty name marks a parent.
std::string Tags(const Shape& root)
{
	std::vector<const Shape*> nodes;
	Preorder(root, nodes);
	std::string out;
	for (const Shape* node : nodes)
	{
		out += (node->name.empty() ? "P" : "W") + std::to_string(node->inclusion) + "," + std::to_string(node->presence) + "," +
			std::to_string(node->scriptGate) + " ";
	}
	return out;
}

// Holds the real tree and the test-side model of one entity type and feeds both the same bodies,
// so their frames and written bits can be compared after each step.
class Rdr3Trees : public ::testing::TestWithParam<sync_test::Rdr3Tree>
{
protected:
	// A failed assertion here makes GoogleTest skip the test body, so the tests can use m_tree
	// without a null check.
	void SetUp() override
	{
		m_tree = MakeSyncTree(GetParam().entityType);
		ASSERT_TRUE(m_tree);
		m_entity.type = GetParam().entityType;
	}

	// Gives each leaf and pass its own bits, with lengths that vary by leaf so that a misplaced
	// read shows up. Leaf 3 in pass 1 gets the value 3 * 7 + 1 = 22 in five bits, then 5 in three
	// bits, three zeros and a closing one: 12 bits.
	const Bits* Payload(int leaf, int pass)
	{
		Bits& filler = m_fillers[{ leaf, pass }];
		// An empty entry is one that was just inserted, as a built filler is never empty. The
		// returned pointer stays valid while further fillers are added, because std::map does not
		// move its elements.
		if (filler.size() == 0)
		{
			filler.u(5, uint32_t(leaf * 7 + pass)).u(3, 5).zeros(leaf % 13).b(1);
		}
		return &filler;
	}

	// The pass number only selects the payloads; giving successive bodies different passes makes
	// stale data visible.
	void Parse(int syncType, int scriptFlag, int pass, uint64_t frameIndex, uint32_t timestamp)
	{
		sync_test::ParseModelBody(*m_tree, m_model, &m_entity, syncType, scriptFlag, [&](const std::string&, int leaf) { return Payload(leaf, pass); }, frameIndex, timestamp);
	}

	void ExpectWritten(const Model::UnparseRequest& request, const char* what)
	{
		sync_test::ExpectWrittenAsModel(*m_tree, m_model, request, what);
	}

	// Parents are left out because the model's list, which this is compared with, holds leaves
	// only. Both run in tree order.
	std::vector<uint64_t> LeafFrames()
	{
		std::vector<uint64_t> frames;
		for (const NodeView& node : GetParam().walk(*m_tree))
		{
			if (node.leaf)
			{
				frames.push_back(node.node->frameIndex);
			}
		}
		return frames;
	}

	void ExpectFramesMatchTheModel()
	{
		std::vector<uint64_t> expected;
		for (const auto& leaf : m_model.leaves)
		{
			expected.push_back(leaf.frameIndex);
		}
		EXPECT_EQ(LeafFrames(), expected);
	}

	std::shared_ptr<SyncTreeBase> m_tree;
	SyncEntityState m_entity;
	// Built with the fixture, before SetUp runs; GetParam is already valid at that point.
	Model m_model{ sync_test::Rdr3TreeShape(GetParam().entityType), true };
	std::map<std::pair<int, int>, Bits> m_fillers;
};

TEST_P(Rdr3Trees, CountsOfTheDeclarationsAndOfTheListsAgreeWithTheShapeTable)
{
	// The table is indexed by type, so its rows must stay in ascending order without gaps; the
	// next assertion checks the row that was found.
	const ShapeCounts& counts = kCounts[GetParam().entityType];
	ASSERT_EQ(counts.entityType, GetParam().entityType);
	EXPECT_EQ(GetParam().dataNodes, counts.dataNodes);
	EXPECT_EQ(GetParam().parentNodes, counts.parentNodes);
	std::vector<const Shape*> nodes;
	Preorder(m_model.root, nodes);
	EXPECT_EQ(m_model.DataNodes(), counts.dataNodes);
	// What is not a leaf is a parent: type 1 has 39 nodes in all, and 39 - 30 = 9.
	EXPECT_EQ(int(nodes.size()) - m_model.DataNodes(), counts.parentNodes);
}

TEST_P(Rdr3Trees, VisitGoesDepthFirstThroughTheTagsOfTheLists)
{
	std::vector<NodeView> declared = GetParam().walk(*m_tree);
	std::vector<NodeBase*> visited;
	m_tree->Visit([&](NodeBase& node) {
		visited.push_back(&node);
		// Returning false lets the visit go on; the size check below relies on all nodes being
		// reached.
		return false;
	});
	// Fatal on a mismatch, because the loop indexes both lists with one counter.
	ASSERT_EQ(visited.size(), declared.size());
	for (size_t i = 0; i < visited.size(); ++i)
	{
		EXPECT_EQ(visited[i], declared[i].node) << "node " << i;
	}
	EXPECT_EQ(Tags(declared), Tags(m_model.root));
}

TEST_P(Rdr3Trees, FreshTreeHoldsEveryBufferInlineAndNothingAcknowledgedAsMissing)
{
	for (const NodeView& node : GetParam().walk(*m_tree))
	{
		if (node.leaf)
		{
			EXPECT_EQ(*node.length, 0u);
			EXPECT_EQ(node.dataBytes, node.inlineBytes);
			// The data must lie within the bytes of the node object itself. A pointer outside that
			// range would mean separately allocated storage.
			EXPECT_GE(node.data, static_cast<const uint8_t*>(node.object));
			EXPECT_LE(node.data + node.dataBytes, static_cast<const uint8_t*>(node.object) + node.objectBytes) << "heap storage";
			EXPECT_TRUE(std::all_of(node.data, node.data + node.dataBytes, [](uint8_t byte) { return byte == 0; }));
			// Leaves start with all client bits set, parents with none.
			EXPECT_TRUE(node.node->ackedClients.all());
		}
		else
		{
			EXPECT_TRUE(node.node->ackedClients.none());
		}
		EXPECT_EQ(node.node->frameIndex, 0u);
		EXPECT_EQ(node.node->timestamp, 0u);
	}
}

TEST_P(Rdr3Trees, FreshTreeWritesOnlyFrameAndPresenceBits)
{
	// The kinds are bits of the inclusion mask: 1 for a create, 2 for a sync, 4 for a migration.
	for (int syncType : { 1, 2, 4 })
	{
		ExpectWritten({ syncType }, "fresh");
	}
}

TEST_P(Rdr3Trees, CreationBodyReadsNoScriptNodeWhateverItsFirstBit)
{
	for (bool reserved : { false, true })
	{
		m_model.reservedValue = reserved;
		// The bool doubles as a number: the first round uses pass 0 and frame 10, the second pass
		// 1 and frame 11, so the second body has to replace the first.
		Parse(1, 0, reserved, 10 + reserved, 100);
		ExpectFramesMatchTheModel();
		ExpectWritten({ 1 }, "create");
	}
	std::vector<NodeView> nodes = GetParam().walk(*m_tree);
	for (size_t i = 0; i < nodes.size(); ++i)
	{
		// Inclusion 87 has bit 1 and is read in a create; 86 and 4 lack it, so such leaves keep
		// frame 0. So do gated leaves, as the script flag was 0.
		if (nodes[i].leaf && ((nodes[i].inclusion & 1) == 0 || nodes[i].scriptGate != 0))
		{
			EXPECT_EQ(nodes[i].node->frameIndex, 0u) << "node " << i << " is not part of a create";
		}
	}
}

TEST_P(Rdr3Trees, SyncBodiesAndTheUnparseFilters)
{
	// Three bodies at frames 5, 6 and 7 leave leaves of different ages, which gives the frame and
	// timestamp filters below something to separate. Only the last one sets the script flag.
	Parse(1, 0, 0, 5, 50);
	m_model.reservedValue = true;
	Parse(2, 0, 1, 6, 60);
	ExpectFramesMatchTheModel();
	m_model.reservedValue = false;
	Parse(2, 1, 2, 7, 70);
	ExpectFramesMatchTheModel();
	EXPECT_EQ(m_entity.maxFrameIndex, 7u);

	ExpectWritten({ 1 }, "create");
	ExpectWritten({ 2 }, "sync");
	ExpectWritten({ 4 }, "migration");
	ExpectWritten({ 2, 6 }, "sync after frame 6");
	ExpectWritten({ 2, 0, 60 }, "timestamp 60 only");
	ExpectWritten({ 2, 0, 0, true }, "script nodes only");
	ExpectWritten({ 4, 7 }, "migration after the last frame");
}

TEST_P(Rdr3Trees, ReceivedNodesSentAgainGiveATreeThatWritesTheSameBody)
{
	Parse(1, 0, 0, 5, 50);
	Parse(2, 1, 1, 6, 60);
	ky::BitBuffer resent(size_t(64 * 1024));
	GetParam().resend(*m_tree, resent);
	std::shared_ptr<SyncTreeBase> again = MakeSyncTree(GetParam().entityType);
	// Rounds the bit count up to whole bytes, so the last partial byte is kept: 9 bits need (9 +
	// 7) / 8 = 2 bytes.
	SyncParseState state{ ky::BitBuffer(std::span<const uint8_t>(resent.GetData(), size_t(resent.GetCurrentBit() + 7) / 8)), 7, nullptr, 7, 2 };
	again->Parse(state);
	for (int syncType : { 2, 4 })
	{
		ky::BitBuffer first(size_t(2400));
		ky::BitBuffer second(size_t(2400));
		SyncUnparseState a;
		a.buffer = &first;
		a.syncType = syncType;
		// Copied before the buffer is swapped, so the two requests differ only in where they
		// write.
		SyncUnparseState b = a;
		b.buffer = &second;
		EXPECT_EQ(m_tree->Unparse(a), again->Unparse(b));
		// For a migration only the return values are compared; the bits are compared for a sync.
		if (syncType == 2)
		{
			EXPECT_EQ(Bits::Text(first.GetData(), first.GetCurrentBit()), Bits::Text(second.GetData(), second.GetCurrentBit()));
		}
	}
}

// A node keeps only its own class's bytes in place: a longer body (here
// longer than any class's room, and one of a 13-bit length's longest) goes
// to the heap whole and is written back bit for bit.
TEST_P(Rdr3Trees, BodiesLongerThanANodesOwnRoomAreKeptWhole)
{
	for (int bits : { 1500, 8191 })
	{
		Bits payload;
		for (int i = 0; i < bits; ++i)
		{
			// A fixed pattern that repeats after five bits, 10001 for the length 1500. Five does
			// not divide eight, so neighbouring bytes differ and a shifted copy is noticed.
			payload.b((i * 7919 + bits) % 5 < 2);
		}
		auto every = [&](const std::string&, int) { return &payload; };
		sync_test::ParseModelBody(*m_tree, m_model, &m_entity, 1, 0, every, 5, 50);
		// The script flag is set here, so gated leaves get the long body too.
		sync_test::ParseModelBody(*m_tree, m_model, &m_entity, 2, 1, every, 6, 60);
		for (const NodeView& node : GetParam().walk(*m_tree))
		{
			// Leaves that neither body carried, such as those with inclusion 4, still have frame 0
			// and no payload to check.
			if (node.leaf && node.node->frameIndex != 0)
			{
				EXPECT_EQ(*node.length, uint32_t(bits));
				// 1500 bits take 1500 / 8 + 1 = 188 bytes, and 8191 bits take 1024.
				EXPECT_EQ(node.dataBytes, size_t(bits / 8 + 1));
				EXPECT_EQ(Bits::Text(node.data, bits), payload.text());
			}
		}
		for (int syncType : { 1, 2, 4 })
		{
			auto [expected, any] = m_model.Written({ syncType });
			// Large enough for the biggest tree: 64 leaves of 1024 bytes come to 64 KiB, plus the
			// bits between them.
			ky::BitBuffer out(size_t(256 * 1024));
			SyncUnparseState state;
			state.buffer = &out;
			state.syncType = syncType;
			EXPECT_EQ(m_tree->Unparse(state), any) << syncType;
			EXPECT_FALSE(state.overflowed);
			EXPECT_EQ(Bits::Text(out.GetData(), out.GetCurrentBit()), expected.text()) << syncType;
		}
	}
}

TEST_P(Rdr3Trees, EmptySyncBodyChangesNothing)
{
	SyncParseState state{ ky::BitBuffer(std::vector<uint8_t>{}), 1, &m_entity, 3, 2 };
	m_tree->Parse(state);
	EXPECT_EQ(state.scriptFlag, 0);
	EXPECT_EQ(state.buffer.GetCurrentBit(), 0);
	// The model was given no body, so its frames are the untouched ones the tree must still have.
	ExpectFramesMatchTheModel();
}

TEST_P(Rdr3Trees, EveryTreeReportsItselfVisible)
{
	// Starts false, so a true result can only have come from the call.
	bool visible = false;
	EXPECT_TRUE(m_tree->IsEntityVisible(visible));
	EXPECT_TRUE(visible);
}

// The qualifier is needed: in this namespace the plain name Rdr3Trees means the fixture class, not
// the function that lists the trees.
std::vector<sync_test::Rdr3Tree> TreeTypes()
{
	return sync_test::Rdr3Trees();
}

// Test names come from the type number because GoogleTest requires them to be unique, and two
// pairs of types share a tree class.
INSTANTIATE_TEST_SUITE_P(AllTypes, Rdr3Trees, ::testing::ValuesIn(TreeTypes()),
	[](const auto& info) { return "Type" + std::to_string(info.param.entityType); });

TEST(Rdr3Factory, PairsShareATreeTypeAndEveryOtherTypeHasItsOwn)
{
	std::map<std::type_index, std::set<int>> typesByTree;
	for (int type = 0; type < rdr3::kEntityTypeCount; ++type)
	{
		std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(type);
		// Must stop the test on null, since the next line dereferences the pointer to get the
		// tree's dynamic type.
		ASSERT_TRUE(tree) << type;
		typesByTree[typeid(*tree)].insert(type);
	}
	// Thirty types less one for each of the two shared pairs. Checked before the lookups below,
	// because operator[] would insert a missing key and change the size.
	EXPECT_EQ(typesByTree.size(), 28u);
	EXPECT_EQ(typesByTree[typeid(rdr3::CAutomobileSyncTree)], (std::set<int>{ 1, 13 }));
	EXPECT_EQ(typesByTree[typeid(rdr3::CPedLikeSyncTree)], (std::set<int>{ 0, 21 }));
}

TEST(Rdr3Factory, EveryCallMakesATreeOfItsOwn)
{
	std::shared_ptr<SyncTreeBase> first = MakeSyncTree(1);
	std::shared_ptr<SyncTreeBase> second = MakeSyncTree(1);
	// Both trees are still alive here, so equal addresses could not come from reused memory.
	EXPECT_NE(first.get(), second.get());
}

TEST(Rdr3Factory, TypesOutsideTheTableGiveNoTree)
{
	for (int type : { 30, 31, -1, 1000 })
	{
		EXPECT_FALSE(MakeSyncTree(type)) << type;
	}
	// The last valid type, to pin the upper bound from the other side.
	EXPECT_TRUE(MakeSyncTree(29));
}

TEST(Rdr3Factory, NamesOnlyTheTypesOneToFourteen)
{
	const char* expected[] = { "UNKNOWN", "Automobile", "Bike", "Boat", "Door", "Heli", "Object", "Ped", "Pickup", "PickupPlacement", "Plane",
		"Submarine", "Player", "Trailer", "Train" };
	for (int type = 0; type < 32; ++type)
	{
		// The array has 15 entries and the loop goes beyond them, so the index is tested first.
		// Types 15 to 29 do have trees but report "UNKNOWN".
		EXPECT_STREQ(rdr3::EntityTypeName(type), type < 15 ? expected[type] : "UNKNOWN") << type;
	}
	EXPECT_STREQ(rdr3::EntityTypeName(-1), "UNKNOWN");
}
}
