#pragma once

// Test-side views of a concrete rdr3 tree: every node in declaration order
// with the tag its type carries, and the trees by entity type with a walker
// each, so tests compare what a tree is against the shape lists.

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
};

template<typename Ids, typename Data, size_t Bytes>
void Walk(ky::sync::NodeWrapper<Ids, Data, Bytes>& node, std::vector<NodeView>& out)
{
	out.push_back(NodeView{ &node, Ids::kInclusion, Ids::kPresence, Ids::kScriptGate, true, &node.length, node.rawBits.data(), node.rawBits.size(),
		&node, sizeof(node) });
}

template<typename Ids, typename... Children>
void Walk(ky::sync::ParentNode<Ids, Children...>& node, std::vector<NodeView>& out)
{
	out.push_back(NodeView{ &node, Ids::kInclusion, Ids::kPresence, Ids::kScriptGate, false });
	std::apply([&](auto&... child) { (Walk(child, out), ...); }, node.children);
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
		} });
	KY_RDR3_TREE_TYPES(KY_TEST_RDR3_TREE)
#undef KY_TEST_RDR3_TREE
	return trees;
}
}
