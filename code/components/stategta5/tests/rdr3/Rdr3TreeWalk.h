#pragma once

// Test-side views of a concrete rdr3 tree: every node in declaration order
// with the tag its type carries, the trees by entity type with a walker
// each, so tests compare what a tree is against the shape lists, and the
// body that sends a tree's received nodes again (tests and the fuzzer).

#include "BitBuffer.h"
#include "Rdr3SyncTrees.h"

#include <functional>
#include <string>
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
		out.WriteBits(13, node.length);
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

// The sync body of the received nodes of a tree: script flag 1, the reserved bit, the root.
template<typename Root>
void WriteReceivedSync(const Root& root, ky::BitBuffer& out)
{
	out.WriteBit(true);
	out.WriteBit(false);
	WriteReceived<2>(root, out);
}

struct Rdr3Tree
{
	int entityType;
	const char* name;
	const char* tree;
	int dataNodes;
	int parentNodes;
	size_t bytes;
	std::function<std::vector<NodeView>(ky::sync::SyncTreeBase&)> walk;
	std::function<void(ky::sync::SyncTreeBase&, ky::BitBuffer&)> resend;
};

inline std::vector<Rdr3Tree> Rdr3Trees()
{
	std::vector<Rdr3Tree> trees;
#define KY_TEST_RDR3_TREE(type, name, Tree) \
	trees.push_back(Rdr3Tree{ type, name, #Tree, ky::sync::rdr3::Tree::RootType::kDataNodes, ky::sync::rdr3::Tree::RootType::kParentNodes, \
		sizeof(ky::sync::rdr3::Tree), [](ky::sync::SyncTreeBase& base) { \
			std::vector<NodeView> out; \
			Walk(dynamic_cast<ky::sync::rdr3::Tree&>(base).root, out); \
			return out; \
		}, \
		[](ky::sync::SyncTreeBase& base, ky::BitBuffer& out) { WriteReceivedSync(dynamic_cast<ky::sync::rdr3::Tree&>(base).root, out); } });
	KY_RDR3_TREE_TYPES(KY_TEST_RDR3_TREE)
#undef KY_TEST_RDR3_TREE
	return trees;
}
}
