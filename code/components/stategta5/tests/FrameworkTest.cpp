/*
 * Runs whole sync trees through Parse, Unparse, WriteNode and Visit and checks the machinery
 * around the nodes: lengths, stored raw bits, buffer growth, acknowledgement sets and locking. A
 * typical test builds an automobile message behind AutomobileSyncPrefix, parses it, then looks at
 * the node wrappers or at the text that Written gets back from the tree. A wrapper holds both the
 * decoded record and the raw bits, and the two can disagree when a message is cut short. What is
 * sent again comes from the raw bits.
 */
#include "stategta5/src/sync/SyncTrees.h"
#include "TestBits.h"

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using sync_test::W13;

// The automobile tree's sync body up to its game-state group, with every
// node of the groups before it absent.
Bits AutomobileSyncPrefix()
{
	// script flag 0, state group, inner group, game-state group
	return Bits().b(0).b(1).b(1).b(1);
}

// Unparses the tree into the caller's buffer and returns the bits written as text. The size of
// that buffer decides which nodes fit. The optional stateOut gets a copy of the final state, whose
// buffer pointer still refers to out, so out must outlive it.
std::string Written(SyncTreeBase& tree, int syncType, uint64_t lastFrameIndex, ky::BitBuffer& out, SyncUnparseState* stateOut = nullptr)
{
	SyncUnparseState state;
	state.buffer = &out;
	state.syncType = syncType;
	state.lastFrameIndex = lastFrameIndex;
	tree.Unparse(state);
	if (stateOut != nullptr)
	{
		*stateOut = state;
	}
	return Bits::Text(out.GetData(), out.GetCurrentBit());
}

TEST(SyncFramework, ZeroLengthNodeCountsAsUpdatedAndIsNotSent)
{
	CAutomobileSyncTree tree;
	// Global flags present with length 0, the rest of the message empty.
	Bits body = AutomobileSyncPrefix().b(1).u(13, 0);
	SyncParseState state{ ky::BitBuffer(body.bytes()), 7, nullptr, 5, 2 };
	tree.Parse(state);
	auto* flags = tree.Node<CGlobalFlagsDataNode>();
	// An empty node still takes the frame index of the parse and loses its acknowledgements, yet
	// its presence bit is written as 0 below.
	EXPECT_EQ(flags->length, 0u);
	EXPECT_EQ(flags->frameIndex, 5u);
	EXPECT_TRUE(flags->ackedClients.none());

	ky::BitBuffer out(size_t(64));
	std::string text = Written(tree, 2, 0, out);
	// leading 1, state group 1, inner 1, game-state group 1, global flags 0
	EXPECT_EQ(text.substr(0, 5), "11110");
}

// A node's acknowledgement set against a plain bit set, through the steps a
// node goes through: made acknowledged, cleared by parses, one slot cleared
// by a client drop.
TEST(SyncFramework, AcknowledgementSetActsAsAPlainBitSet)
{
	// 'S' sets every bit, 'R' clears every bit, a number clears that slot.
	struct Case
	{
		const char* name;
		std::vector<int> steps;
	};
	// Negative markers cannot collide with slot numbers, which start at 0.
	constexpr int kSetAll = -1;
	constexpr int kClearAll = -2;
	const Case cases[] = {
		{ "fresh group", {} },
		{ "fresh leaf", { kSetAll } },
		{ "leaf, one client dropped", { kSetAll, 7 } },
		{ "leaf, last slot dropped", { kSetAll, kClientSlots - 1 } },
		{ "parsed", { kSetAll, kClearAll } },
		{ "parsed, then a drop", { kSetAll, kClearAll, 7 } },
		{ "drop, parse, set again", { kSetAll, 7, kClearAll, kSetAll } },
		{ "parse twice, drop twice", { kSetAll, kClearAll, kClearAll, 0, 0 } },
	};
	for (const Case& c : cases)
	{
		NodeAckSet acks;
		std::bitset<kClientSlots> plain;
		for (int step : c.steps)
		{
			if (step == kSetAll)
			{
				acks.set();
				plain.set();
			}
			else if (step == kClearAll)
			{
				acks.reset();
				plain.reset();
			}
			else
			{
				acks.reset(size_t(step));
				plain.reset(size_t(step));
			}
			EXPECT_EQ(acks.none(), plain.none()) << c.name;
			EXPECT_EQ(acks.all(), plain.all()) << c.name;
		}
		// Repeated after the loop because the fresh group case has no steps and would otherwise
		// check nothing.
		EXPECT_EQ(acks.none(), plain.none()) << c.name;
		EXPECT_EQ(acks.all(), plain.all()) << c.name;
	}
}

TEST(SyncFramework, NodePastTheMessageKeepsItsBytesAndTheRestReadsZero)
{
	CAutomobileSyncTree tree;
	tree.Node<CGlobalFlagsDataNode>()->record.globalFlags = 3;
	// The path follows the tree's nesting: state group, inner group, game-state group, first node.
	// It has to change if the tree's layout does.
	auto* wrapper = &std::get<0>(std::get<0>(std::get<0>(std::get<1>(tree.root.children).children).children).children);
	wrapper->rawBits[0] = 0xAB;

	// Announces 40 bits, holds 10.
	Bits body = AutomobileSyncPrefix().b(1).u(13, 40).u(8, 0x5A).u(2, 3);
	SyncParseState state{ ky::BitBuffer(body.bytes()), 7, nullptr, 5, 2 };
	tree.Parse(state);
	EXPECT_EQ(wrapper->length, 40u);
	EXPECT_EQ(wrapper->rawBits[0], 0xAB) << "nothing copied";
	EXPECT_EQ(wrapper->record.globalFlags, 0x5Au) << "the field parser still reads what it can";
	// The position moves on by the announced 40 bits even though they are not there, so later
	// presence bits read 0 and the next node keeps frame index 0.
	EXPECT_GT(state.buffer.GetCurrentBit(), state.buffer.GetMaxBit());
	EXPECT_EQ(tree.Node<CDynamicEntityGameStateDataNode>()->frameIndex, 0u);
}

TEST(SyncFramework, FieldParserLengthDoesNotShiftTheNextNode)
{
	CAutomobileSyncTree tree;
	// Global flags node 20 bits long (its fields use 13), then a 4-bit
	// dynamic entity node.
	Bits body = AutomobileSyncPrefix().b(1).u(13, 20).u(8, 0x11).u(5, 2).zeros(7).b(1).u(13, 4).u(4, 0b1010).b(0).b(0);
	SyncParseState state{ ky::BitBuffer(body.bytes()), 7, nullptr, 5, 2 };
	tree.Parse(state);
	EXPECT_EQ(tree.Node<CGlobalFlagsDataNode>()->record.globalFlags, 0x11u);
	EXPECT_EQ(tree.Node<CDynamicEntityGameStateDataNode>()->length, 4u);
	EXPECT_EQ(tree.Node<CPhysicalGameStateDataNode>()->length, 0u);
}

TEST(SyncFramework, NodeThatDoesNotFitIsLeftOutAndReported)
{
	CAutomobileSyncTree tree;
	Bits body = AutomobileSyncPrefix().b(1).u(13, 13).u(8, 0xFF).u(5, 31);
	SyncParseState state{ ky::BitBuffer(body.bytes()), 7, nullptr, 5, 2 };
	tree.Parse(state);

	// One byte: five bits go to group and presence bits, leaving 3 for a node that needs 13.
	ky::BitBuffer out(size_t(1));
	SyncUnparseState result;
	std::string text = Written(tree, 2, 0, out, &result);
	// The presence bit stays, the node's bits do not; the next presence bits
	// fill the byte and those past its end are not written.
	EXPECT_EQ(text, "11111000");
	EXPECT_TRUE(result.overflowed);
}

TEST(SyncFramework, LongUpdatesGrowTheBufferAndAreKept)
{
	CAutomobileSyncTree tree;
	auto* wrapper = &std::get<1>(std::get<0>(std::get<0>(std::get<1>(tree.root.children).children).children).children);
	// 102 bytes hold 816 bits, so the 1000-bit payload below is certain to force growth.
	ASSERT_EQ(wrapper->rawBits.size(), 102u);
	Bits payload;
	for (int i = 0; i < 1000; ++i)
	{
		payload.b(i % 3 == 0);
	}
	Bits body = AutomobileSyncPrefix().b(0).b(1).node(payload);
	SyncParseState state{ ky::BitBuffer(body.bytes()), 7, nullptr, 5, 2 };
	tree.Parse(state);
	// 1000 / 8 + 1 is 126 bytes.
	EXPECT_EQ(wrapper->rawBits.size(), 1000u / 8 + 1);
	EXPECT_EQ(Bits::Text(wrapper->rawBits.data(), 1000), payload.text());

	// A shorter update later keeps the grown buffer.
	Bits shorter = AutomobileSyncPrefix().b(0).b(1).node(Bits().u(4, 9));
	SyncParseState again{ ky::BitBuffer(shorter.bytes()), 7, nullptr, 6, 2 };
	tree.Parse(again);
	EXPECT_EQ(wrapper->rawBits.size(), 1000u / 8 + 1);
	EXPECT_EQ(wrapper->length, 4u);
}

TEST(SyncFramework, LengthBeyondTheNodeBufferSendsOnlyTheBitsHeld)
{
	if (W13() != 16)
	{
		// A 13-bit length stops at 8191, so the 9000 bits used here need the 16-bit form.
		GTEST_SKIP() << "lengths above 8191 need the length-hack mode";
	}
	CAutomobileSyncTree tree;
	auto* wrapper = &std::get<1>(std::get<0>(std::get<0>(std::get<1>(tree.root.children).children).children).children);
	Bits payload;
	for (int i = 0; i < 9000; ++i)
	{
		payload.b(i % 5 == 0);
	}
	Bits body = AutomobileSyncPrefix().b(0).b(1).node(payload).b(1).node(Bits().u(4, 0b1001));
	SyncParseState state{ ky::BitBuffer(body.bytes()), 7, nullptr, 5, 2 };
	tree.Parse(state);
	EXPECT_EQ(wrapper->rawBits.size(), 1024u);
	// The node's buffer stops at 1024 bytes, so the stored length is cut to 8192 bits. The parse
	// still steps over all 9000, or the next node would be read from the middle of this payload.
	EXPECT_EQ(wrapper->length, 8192u);
	EXPECT_EQ(tree.Node<CPhysicalGameStateDataNode>()->length, 4u) << "the next node starts at S + L";

	ky::BitBuffer out(size_t(2400));
	std::string text = Written(tree, 2, 0, out);
	// Six bits come first: four for the groups, a 0 for the absent global flags and a 1 for this
	// node. The payload follows at once because no length is written.
	EXPECT_EQ(text.substr(6, 8192), payload.text().substr(0, 8192));
	// Right after the cut payload come the next node's presence bit and its four bits, 1001.
	EXPECT_EQ(text.substr(6 + 8192, 5), "11001");
}

TEST(SyncFramework, ServerWrittenNodeIsSentLikeAParsedOne)
{
	CAutomobileSyncTree tree;
	CVehicleCreationDataNode creation;
	creation.modelHash = 0xB0A7;
	creation.populationType = 7;
	creation.randomSeed = 1234;
	creation.value19 = 1000;
	creation.value3 = 2;
	creation.creationTime = 99;
	ASSERT_TRUE(tree.WriteNode(creation, 3, 4));
	// The automobile tree has no ped creation node, so the write is refused.
	EXPECT_FALSE(tree.WriteNode(CPedCreationDataNode{}, 3, 4));

	Bits expected = Bits().u(32, 0xB0A7).u(4, 7).u(16, 1234).b(0).u(19, 1000).u(3, 2).u(32, 99).b(0).b(0).b(0);
	ky::BitBuffer out(size_t(64));
	std::string text = Written(tree, 1, 0, out);
	// Written with sync type 1, the text begins directly with the node's first field, with no
	// group or presence bit ahead of it.
	EXPECT_EQ(text.substr(0, expected.size()), expected.text());
	uint32_t model = 0;
	EXPECT_TRUE(tree.GetModelHash(model));
	EXPECT_EQ(model, 0xB0A7u);
}

TEST(SyncFramework, TreeMutexIsHeldDuringVisits)
{
	auto tree = MakeSyncTree(8);
	bool reentered = false;
	tree->Visit([&](NodeBase&) {
		// Tries the nested visit only once, and the flag checked at the end proves that the
		// callback ran at all. The outer Visit holds the mutex at that point, so the inner one has
		// to throw.
		if (!reentered)
		{
			reentered = true;
			EXPECT_ANY_THROW(tree->Visit([](NodeBase&) { return true; }));
		}
		return true;
	});
	EXPECT_TRUE(reentered);
}
}
