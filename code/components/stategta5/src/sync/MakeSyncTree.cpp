#include "stategta5/src/sync/SyncTrees.h"
#include "stateengine/src/sync/TreeMaker.h"

namespace ky::sync
{
// The trees are built by their families' units (Gta5*Trees.cpp).
std::shared_ptr<SyncTreeBase> MakeSyncTree(int32_t entityType)
{
	switch (entityType)
	{
#define KY_SYNC_MAKE_TREE(type, name, Tree) \
	case type: \
		return MakeTree<Tree>();
		KY_SYNC_TREE_TYPES(KY_SYNC_MAKE_TREE)
#undef KY_SYNC_MAKE_TREE
		default:
			return nullptr;
	}
}
}
