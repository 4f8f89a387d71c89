#pragma once

// The rdr3 trees by entity type, each with a walker (TreeWalk.h), so tests
// compare what a tree is against the shape lists, and the body that sends a
// tree's received nodes again.

#include "TreeWalk.h"
#include "staterdr3/src/sync/Rdr3SyncTrees.h"

#include <functional>
#include <string>
#include <vector>

namespace sync_test
{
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
		[](ky::sync::SyncTreeBase& base, ky::BitBuffer& out) { WriteReceivedSync<true>(dynamic_cast<ky::sync::rdr3::Tree&>(base).root, out); } });
	KY_RDR3_TREE_TYPES(KY_TEST_RDR3_TREE)
#undef KY_TEST_RDR3_TREE
	return trees;
}
}
