#pragma once

// Test-side views of a concrete tree of either game: every node in
// declaration order with the tag its type carries, and the body that sends
// a tree's received nodes again (tests and the fuzzers).

#include "BitBuffer.h"
#include "stateengine/src/sync/SyncTree.h"
#include "stateengine/src/sync/WireWidth.h"

#include <tuple>
#include <vector>

namespace sync_test
{
struct NodeView
{
	ky::sync::NodeBase* node = nullptr;
	int inclusion = 0;
	int presence = 0;
	int scriptGate = 0;
	bool leaf = false;
	// Leaves only.
	uint32_t* length = nullptr;
	const uint8_t* data = nullptr;
	size_t dataBytes = 0;
	const void* object = nullptr;
	size_t objectBytes = 0;
	// The bytes the wrapper holds in place.
	size_t inlineBytes = 0;
};

template<typename Ids, typename Data, size_t Bytes>
void Walk(ky::sync::NodeWrapper<Ids, Data, Bytes>& node, std::vector<NodeView>& out)
{
	out.push_back(NodeView{ &node, Ids::kInclusion, Ids::kPresence, Ids::kScriptGate, true, &node.length, node.rawBits.data(), node.rawBits.size(),
		&node, sizeof(node), Bytes });
}

template<typename Ids, typename... Children>
void Walk(ky::sync::ParentNode<Ids, Children...>& node, std::vector<NodeView>& out)
{
	out.push_back(NodeView{ &node, Ids::kInclusion, Ids::kPresence, Ids::kScriptGate, false });
	std::apply([&](auto&... child) { (Walk(child, out), ...); }, node.children);
}

// A client body for one sync kind, with the script flag set, that carries
// every node of the tree a parse has updated (frame index above 0): what an
// owner holding the same node data would send. A parse of it gives another
// tree the same kept bits.
template<int Kind, typename Ids, typename Data, size_t Bytes>
void WriteReceived(const ky::sync::NodeWrapper<Ids, Data, Bytes>& node, ky::BitBuffer& out)
{
	if constexpr (ky::sync::TakesPartIn<Ids, Kind, 1>())
	{
		bool received = node.frameIndex != 0;
		if constexpr ((Ids::kPresence & Kind) != 0)
		{
			out.WriteBit(received);
			if (!received)
			{
				return;
			}
		}
		out.WriteBits(ky::sync::WireWidth(13), node.length);
		out.WriteBitArray(node.rawBits.data(), int(node.length));
	}
}

template<int Kind, typename Ids, typename... Children>
void WriteReceived(const ky::sync::ParentNode<Ids, Children...>& node, ky::BitBuffer& out)
{
	if constexpr (ky::sync::TakesPartIn<Ids, Kind, 1>())
	{
		if constexpr ((Ids::kPresence & Kind) != 0)
		{
			out.WriteBit(true);
		}
		std::apply([&](const auto&... child) { (WriteReceived<Kind>(child, out), ...); }, node.children);
	}
}

// The sync body of the received nodes of a tree: script flag 1, the
// reserved bit where the game's bodies have one (rdr3), the root.
template<bool ReservedBit, typename Root>
void WriteReceivedSync(const Root& root, ky::BitBuffer& out)
{
	out.WriteBit(true);
	if constexpr (ReservedBit)
	{
		out.WriteBit(false);
	}
	WriteReceived<2>(root, out);
}

}
