#pragma once

// Server-side writers of a fresh tree: a node's record is stored together
// with its encoding as the node's latest update, on the concrete tree of the
// entity type that made it.

#include "stategta5/src/sync/SyncTrees.h"

namespace ky::sync
{
// False when the tree is not the entity type's or holds no such node.
template<typename Data>
bool WriteTreeNode(int32_t entityType, SyncTreeBase& tree, const Data& record, uint64_t frameIndex, uint32_t timestamp)
{
	switch (entityType)
	{
#define KY_SYNC_WRITE_NODE(type, name, Tree) \
	case type: \
	{ \
		auto* typed = dynamic_cast<Tree*>(&tree); \
		return typed != nullptr && typed->WriteNode(record, frameIndex, timestamp); \
	}
		KY_SYNC_TREE_TYPES(KY_SYNC_WRITE_NODE)
#undef KY_SYNC_WRITE_NODE
		default:
			return false;
	}
}
}
