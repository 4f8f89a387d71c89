#include "SyncTrees.h"

namespace ky::sync
{
namespace
{
// Installed once by the entity-state engine before any tree is parsed.
EntityLookup g_entityLookup = nullptr;
}

void SetEntityLookup(EntityLookup lookup)
{
	g_entityLookup = lookup;
}

EntityLookup GetEntityLookup()
{
	return g_entityLookup;
}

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
