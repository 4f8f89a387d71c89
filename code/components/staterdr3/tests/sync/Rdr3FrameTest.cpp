// The rdr3 body frame and node-buffer rules on small bodies spelled out bit
// by bit: the script flag and the reserved bit, long and empty nodes, the
// nodes a create never reaches, the frequent group's six same-class nodes,
// the tree's one allocation, and the lock every accessor takes.

#include "CountedAllocations.h"
#include "Rdr3Shapes.h"
#include "Rdr3TreeWalk.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using sync_test::Model;
using sync_test::NodeView;

// Flattens the tree in walk order. In the stats tracker tree the root is index 0 and its one node
// is index 1, which the tests below rely on.
std::vector<NodeView> Nodes(SyncTreeBase& tree, int entityType)
{
	return sync_test::Rdr3Trees()[size_t(entityType)].walk(tree);
}

// Returns the written bits as text, so expectations can be spelled out bit by bit. The wrote flag
// carries Unparse's own result, which can be false even though frame bits were written.
std::string Written(SyncTreeBase& tree, int syncType, bool* wrote = nullptr, size_t bytes = 2400)
{
	ky::BitBuffer out(bytes);
	SyncUnparseState state;
	state.buffer = &out;
	state.syncType = syncType;
	bool any = tree.Unparse(state);
	if (wrote != nullptr)
	{
		*wrote = any;
	}
	return Bits::Text(out.GetData(), out.GetCurrentBit());
}

// Returns the cursor after the parse; tests compare it with the body size to show that the body
// was consumed exactly. The client number 9 has to match what a test tells Model::Parsed.
int Parse(SyncTreeBase& tree, const Bits& body, int syncType, uint64_t frameIndex = 1, SyncEntityState* entity = nullptr)
{
	SyncParseState state{ ky::BitBuffer(body.bytes()), 9, entity, frameIndex, syncType };
	syncType == 1 ? tree.ParseCreate(state) : tree.Parse(state);
	return state.buffer.GetCurrentBit();
}

// The stats tracker tree: a root and one node, both behind presence bits.
constexpr int kStatsTracker = 16;

TEST(Rdr3Frame, WrittenBodiesStartWithTheScriptFlagAndTheReservedBit)
{
	std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(kStatsTracker);
	// A create has one leading bit where kinds 2 and 4 have two. After that come the root's
	// presence bit, 1, and the node's, 0, because the fresh node holds no data.
	EXPECT_EQ(Written(*tree, 1), "0" "1" "0");
	EXPECT_EQ(Written(*tree, 2), "10" "1" "0");
	EXPECT_EQ(Written(*tree, 4), "10" "1" "0");
}

TEST(Rdr3Frame, SyncBodyStartingOneZeroReadsTheScriptNodesAndZeroOneReadsNone)
{
	constexpr int kAutomobile = 1;
	Model model(sync_test::Rdr3TreeShape(kAutomobile), true);
	Bits payload = Bits().u(7, 0x55);
	auto every = [&](const std::string&, int) { return &payload; };
	for (bool scriptFlag : { true, false })
	{
		std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(kAutomobile);
		// The reserved bit is the inverse of the script flag, so the body starts 10 or 01. A
		// parser that looked at the second bit instead of the first would get both rounds wrong.
		model.reservedValue = !scriptFlag;
		Bits body = model.ClientBody(2, scriptFlag, every);
		EXPECT_EQ(Parse(*tree, body, 2), body.size());
		for (const NodeView& node : Nodes(*tree, kAutomobile))
		{
			// Looks at script-gated leaves that take part in a sync; a leaf outside kind 2 would
			// stay at frame 0 for another reason.
			if (node.leaf && node.scriptGate != 0 && (node.inclusion & 2) != 0)
			{
				EXPECT_EQ(node.node->frameIndex, scriptFlag ? 1u : 0u);
			}
		}
	}
}

TEST(Rdr3Frame, AReservedBitPastTheEndIsNotSkipped)
{
	std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(kStatsTracker);
	// One byte with the cursor at bit 7 leaves a single zero bit. The script flag consumes it, and
	// the cursor must stop at 8 instead of moving on to 9 for the reserved bit.
	SyncParseState state{ ky::BitBuffer(std::vector<uint8_t>{ 0x80 }), 1, nullptr, 1, 2 };
	state.buffer.SetCurrentBit(7);
	tree->Parse(state);
	EXPECT_EQ(state.scriptFlag, 0);
	EXPECT_EQ(state.buffer.GetCurrentBit(), 8) << "one bit was left: the script flag took it";
}

TEST(Rdr3Frame, NodeOf8191BitsIsKeptWhole)
{
	// 8191 is the largest value a 13-bit length field can hold, and it needs 1024 bytes because
	// 8191 / 8 is rounded up.
	std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(kStatsTracker);
	Bits data;
	for (int i = 0; i < 8191; ++i)
	{
		// Sets each third bit. Three doesn't divide eight, so the pattern differs from byte to
		// byte and a shifted copy is noticed.
		data.b((i * 7919) % 3 == 0);
	}
	// The four leading bits are script flag, reserved bit, root presence and node presence; the
	// node's length and data follow.
	Bits body = Bits().b(0).b(0).b(1).b(1).node(data);
	EXPECT_EQ(Parse(*tree, body, 2), body.size());
	NodeView node = Nodes(*tree, kStatsTracker)[1];
	EXPECT_EQ(*node.length, 8191u);
	EXPECT_EQ(node.dataBytes, 1024u);
	EXPECT_EQ(Bits::Text(node.data, 8191), data.text());
	bool wrote = false;
	// The written form has no length field: the data follows its presence bit directly, unlike in
	// the parsed body.
	EXPECT_EQ(Written(*tree, 2, &wrote), "10" "1" "1" + data.text());
	EXPECT_TRUE(wrote);
}

TEST(Rdr3Frame, ZeroLengthNodeIsUpdatedAndWritesAZeroPresenceBit)
{
	std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(kStatsTracker);
	// Present but with length 0. The node still takes frame 4 and clears its acknowledgements, yet
	// it has nothing to write back, so its presence bit goes out as 0.
	Bits body = Bits().b(0).b(0).b(1).b(1).u(13, 0);
	EXPECT_EQ(Parse(*tree, body, 2, 4), body.size());
	NodeView node = Nodes(*tree, kStatsTracker)[1];
	EXPECT_EQ(node.node->frameIndex, 4u);
	EXPECT_TRUE(node.node->ackedClients.none());
	// Starts as true, so the false checked below must come from Unparse.
	bool wrote = true;
	EXPECT_EQ(Written(*tree, 2, &wrote), "10" "1" "0");
	EXPECT_FALSE(wrote) << "a parent's bit alone is no data";
}

TEST(Rdr3Frame, LengthFieldPastTheEndGivesAnEmptyUpdate)
{
	std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(kStatsTracker);
	// Only 4 of the 13 length bits exist, and the body ends at bit 8. The failed read still moves
	// the cursor beyond that end and counts as length 0, so the node is updated to frame 6 without
	// data.
	Bits body = Bits().b(0).b(0).b(1).b(1).u(4, 0xF);
	EXPECT_GT(Parse(*tree, body, 2, 6), 8);
	NodeView node = Nodes(*tree, kStatsTracker)[1];
	EXPECT_EQ(*node.length, 0u);
	EXPECT_EQ(node.node->frameIndex, 6u);
}

TEST(Rdr3Frame, CreateNeverUpdatesSyncOnlyOrMigrationNodes)
{
	constexpr int kHeli = 5;
	Model model(sync_test::Rdr3TreeShape(kHeli), true);
	Bits payload = Bits().u(9, 0x1AB);
	// Offers data to each leaf that the model asks about, so a node left at frame 0 was skipped
	// because of its kind, not for want of a payload.
	auto every = [&](const std::string&, int) { return &payload; };
	std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(kHeli);
	Bits body = model.ClientBody(1, 0, every);
	EXPECT_EQ(Parse(*tree, body, 1), body.size());
	std::vector<NodeView> nodes = Nodes(*tree, kHeli);
	int checked = 0;
	for (size_t i = 0; i < nodes.size(); ++i)
	{
		// 86 is 64 + 16 + 4 + 2 and 4 is a single bit; neither includes 1, the kind of a create.
		if (nodes[i].leaf && (nodes[i].inclusion == 86 || nodes[i].inclusion == 4))
		{
			EXPECT_EQ(nodes[i].node->frameIndex, 0u) << "node " << i;
			++checked;
		}
	}
	// The count stops the loop from passing without having checked anything, for example if the
	// inclusion values changed.
	EXPECT_EQ(checked, 7) << "steering, heli health, heli control and the four migration nodes";
}

TEST(Rdr3Frame, SixSameClassNodesOfTheFrequentGroupKeepTheirOwnPresenceBits)
{
	constexpr int kPed = 7;
	Model model(sync_test::Rdr3TreeShape(kPed), true);
	// Reaches the group by its place in the shape, since the six nodes share one class and a name
	// couldn't tell them apart. The same reason makes the payload below choose by leaf index.
	const sync_test::Shape& six = model.root.children[2].children[4];
	ASSERT_EQ(six.children.size(), 6u);
	int fourth = model.leafIndex.at(&six.children[3]);
	Bits payload = Bits().u(6, 0x2D);
	auto onlyFourth = [&](const std::string&, int leaf) { return leaf == fourth ? &payload : nullptr; };

	std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(kPed);
	Bits body = model.ClientBody(2, 0, onlyFourth);
	EXPECT_EQ(Parse(*tree, body, 2, 3), body.size());
	// Tells the model about the same parse, with frame 3 and client 9 as in Parse, so that its
	// Written gives the expected output to compare with.
	model.Parsed(2, 0, onlyFourth, 3, 9);

	auto [expected, any] = model.Written({ 2 });
	bool wrote = false;
	std::string written = Written(*tree, 2, &wrote);
	EXPECT_EQ(written, expected.text());
	EXPECT_TRUE(wrote);
	EXPECT_NE(written.find("1" "0001" + payload.text() + "00"), std::string::npos) << "the group's bit, then 0, 0, 0, 1, 0, 0";
}

TEST(Rdr3Frame, OutputThatRunsOutOfRoomIsReported)
{
	std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(kStatsTracker);
	Bits data = Bits().u(32, 0xDEADBEEF).u(32, 0xFEEDFACE);
	Parse(*tree, Bits().b(0).b(0).b(1).b(1).node(data), 2);
	// Three bytes hold 24 bits, but the body needs four frame bits plus 64 bits of data. The
	// overflow has to be flagged, and the cursor may not pass the buffer's end.
	ky::BitBuffer out(size_t(3));
	SyncUnparseState state;
	state.buffer = &out;
	state.syncType = 2;
	tree->Unparse(state);
	EXPECT_TRUE(state.overflowed);
	EXPECT_LE(out.GetCurrentBit(), out.GetMaxBit());
}

TEST(Rdr3Frame, ATreeIsOneHeapBlock)
{
	for (int type = 0; type < rdr3::kEntityTypeCount; ++type)
	{
		t_allocations = 0;
		t_frees = 0;
		// Counting is on just around building and releasing the tree. Both totals are copied to
		// locals and counting is switched off before the checks, whose own allocations would
		// otherwise be able to disturb them.
		t_counting = true;
		std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(type);
		int made = t_allocations;
		tree.reset();
		int freed = t_frees;
		t_counting = false;
		EXPECT_EQ(made, 1) << "type " << type;
		EXPECT_EQ(freed, 1) << "type " << type;
	}
}

// A node body that fits the node's own room is parsed and written without
// an allocation; a longer one takes the heap at its first parse only, and
// the node keeps that room for the next ones.
TEST(Rdr3Frame, ParsesAndWritesAllocateOnlyToGrowANode)
{
	struct Case
	{
		const char* what;
		Bits payload;
		bool firstParseAllocates;
	};
	// The payloads are 7 bits and 84 bits long; the second needs 11 bytes, more than many nodes
	// hold in place.
	const Case cases[] = {
		{ "within every node's room", Bits().u(7, 0x55), false },
		{ "longer than most rooms", Bits().u(32, 0x12345678).u(32, 0x9ABCDEF0).u(20, 0x55555), true },
	};
	for (const Case& c : cases)
	{
		for (int type : { 1, 7, 12, 6 })
		{
			Model model(sync_test::Rdr3TreeShape(type), true);
			auto every = [&](const std::string&, int) { return &c.payload; };
			Bits create = model.ClientBody(1, 0, every);
			// The sync body sets the script flag, so the gated nodes are also filled and their
			// storage is tested too.
			Bits sync = model.ClientBody(2, 1, every);
			std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(type);
			SyncEntityState entity;
			// Two rounds on the same tree: the first may grow nodes, and the second has to reuse
			// that room even for the long payload.
			for (int round = 0; round < 2; ++round)
			{
				// Both states copy their bytes into buffers here, before counting starts, so that
				// the totals contain just what the parses allocate.
				SyncParseState creation{ ky::BitBuffer(create.bytes()), 1, &entity, 1, 1 };
				SyncParseState update{ ky::BitBuffer(sync.bytes()), 2, &entity, 2, 2 };
				t_allocations = 0;
				t_counting = true;
				tree->ParseCreate(creation);
				tree->Parse(update);
				t_counting = false;
				if (round == 0 && c.firstParseAllocates)
				{
					EXPECT_GT(t_allocations, 0) << c.what << ", type " << type;
				}
				else
				{
					EXPECT_EQ(t_allocations, 0) << c.what << ", type " << type << ", round " << round;
				}
				// The output buffer is likewise made outside the counted part. Writing must
				// allocate nothing in either round, even right after a parse that grew nodes.
				ky::BitBuffer out(size_t(2400));
				SyncUnparseState state;
				state.buffer = &out;
				state.syncType = 2;
				t_allocations = 0;
				t_counting = true;
				tree->Unparse(state);
				t_counting = false;
				EXPECT_EQ(t_allocations, 0) << c.what << ", type " << type;
			}
		}
	}
}

TEST(Rdr3Frame, EveryAccessorTakesTheTreeLock)
{
	std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(1);
	// The callback runs with the tree locked, so an accessor that takes the lock throws
	// std::system_error on this same thread. One that skipped the lock would return normally and
	// fail the check.
	tree->Visit([&](NodeBase&) {
		float position[3];
		EXPECT_THROW(tree->GetPosition(position), std::system_error);
		EXPECT_THROW(tree->GetVehicleGameState(), std::system_error);
		uint32_t model = 0;
		EXPECT_THROW(tree->GetModelHash(model), std::system_error);
		bool visible = false;
		EXPECT_THROW(tree->IsEntityVisible(visible), std::system_error);
		return true;
	});
}

TEST(Rdr3Frame, PositionNodesNotifyTheirTreeInsideTheParse)
{
	constexpr int kCombatDirector = 27;
	SyncEntityState entity;
	// The entity points back to the tree being parsed, so work triggered by the sector node can
	// reach that tree in the middle of the parse. If it took a lock already held by this thread,
	// it would throw and EXPECT_NO_THROW would report it.
	entity.syncTree = MakeSyncTree(kCombatDirector);
	Model model(sync_test::Rdr3TreeShape(kCombatDirector), true);
	Bits sector = Bits().u(10, 513).u(10, 512).u(6, 1);
	auto onlySector = [&](const std::string& name, int) { return name == "CSectorDataNode" ? &sector : nullptr; };
	Bits body = model.ClientBody(2, 0, onlySector);
	EXPECT_NO_THROW(Parse(*entity.syncTree, body, 2, 1, &entity));
	float position[3];
	entity.syncTree->GetPosition(position);
	// Sector 513, 512, 1 starts at x = 54 and z = 69 - 1700 = -1631.
	EXPECT_FLOAT_EQ(position[0], 54.0f);
	EXPECT_FLOAT_EQ(position[2], 69.0f - 1700.0f);
}
}
