#include "SyncTrees.h"

namespace ky::sync
{
// One allocation holds the ownership counts and the whole tree, every node
// and every raw buffer up to its inline size.
std::shared_ptr<SyncTreeBase> MakeSyncTree(int32_t entityType)
{
	switch (entityType)
	{
#define KY_SYNC_MAKE_TREE(type, name, Tree) \
	case type: \
		return std::make_shared<Tree>();
		KY_SYNC_TREE_TYPES(KY_SYNC_MAKE_TREE)
#undef KY_SYNC_MAKE_TREE
		default:
			return nullptr;
	}
}
}
