#pragma once

// What both games' tree fuzzers share: one unparse into an output of a
// given size, which must stay within the output's bit limit, and the round
// trip of a parsed tree: its received nodes sent again as a sync body and
// parsed into a fresh tree, which must then hold the same node bits and
// write the same body.

#include "stateengine/src/sync/SyncTreeBase.h"
#include "TreeWalk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sync_fuzz
{
// The written body's bytes and bit count, for comparing two trees' output.
inline std::string Unparse(ky::sync::SyncTreeBase& tree, size_t outputBytes, int syncType, uint64_t lastFrameIndex, uint32_t timestampFilter,
	bool scriptNodesOnly)
{
	ky::BitBuffer out(outputBytes);
	ky::sync::SyncUnparseState state;
	state.buffer = &out;
	state.syncType = syncType;
	state.lastFrameIndex = lastFrameIndex;
	state.timestampFilter = timestampFilter;
	state.scriptNodesOnly = scriptNodesOnly;
	tree.Unparse(state);
	if (out.GetCurrentBit() > out.GetMaxBit())
	{
		std::abort();
	}
	return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetCurrentBit() + 7) / 8) + std::to_string(out.GetCurrentBit());
}

inline bool SameBits(const uint8_t* a, const uint8_t* b, uint32_t bits)
{
	size_t whole = bits / 8;
	if (std::memcmp(a, b, whole) != 0)
	{
		return false;
	}
	uint32_t rest = bits % 8;
	uint8_t mask = uint8_t(0xFF00 >> rest);
	return rest == 0 || (a[whole] & mask) == (b[whole] & mask);
}

// The self-check build (QUOVAN_FUZZ_SELF_CHECK) stands in for a tree whose
// parse drops a bit: the fresh tree loses the last bit of its first node
// that holds any, which the round trip must catch.
template<typename Root>
void LoseLastBitOfFirstNode(Root& root)
{
	std::vector<sync_test::NodeView> nodes;
	sync_test::Walk(root, nodes);
	for (sync_test::NodeView& node : nodes)
	{
		if (node.leaf && *node.length > 0)
		{
			--*node.length;
			return;
		}
	}
}

// ReservedBit: the game's sync bodies carry the bit after the script flag
// (rdr3).
template<bool ReservedBit, typename Tree>
void CheckRoundTrip(Tree& tree)
{
	// Every node holds at most 8191 bits behind its presence bit and length
	// (16 bits in the length-hack mode).
	ky::BitBuffer resent(size_t(Tree::RootType::kDataNodes * 1040 + 16));
	sync_test::WriteReceivedSync<ReservedBit>(tree.root, resent);
	auto again = std::make_shared<Tree>();
	ky::sync::SyncEntityState againEntity;
	ky::sync::SyncParseState parse{ ky::BitBuffer(std::span<const uint8_t>(resent.GetData(), size_t(resent.GetCurrentBit() + 7) / 8)), 4,
		&againEntity, 4, 2 };
	again->Parse(parse);
#ifdef QUOVAN_FUZZ_SELF_CHECK
	LoseLastBitOfFirstNode(again->root);
#endif

	std::vector<sync_test::NodeView> sent;
	std::vector<sync_test::NodeView> got;
	sync_test::Walk(tree.root, sent);
	sync_test::Walk(again->root, got);
	for (size_t i = 0; i < sent.size(); ++i)
	{
		if (!sent[i].leaf || (sent[i].inclusion & 2) == 0 || sent[i].node->frameIndex == 0)
		{
			continue;
		}
		if (*got[i].length != *sent[i].length || !SameBits(got[i].data, sent[i].data, *sent[i].length))
		{
			std::fprintf(stderr, "the round trip changed node %zu: %u bits sent, %u parsed\n", i, *sent[i].length, *got[i].length);
			std::abort();
		}
	}
	if (Unparse(tree, 2400, 2, 0, 0, false) != Unparse(*again, 2400, 2, 0, 0, false))
	{
		std::fprintf(stderr, "the round trip changed the written body\n");
		std::abort();
	}
}
}
