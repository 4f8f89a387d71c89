/*
 * Turns an entity type number into a sync tree or a printable name. Both switches expand from one
 * type list, so a type added there gains both.
 */
#include "staterdr3/src/sync/Rdr3SyncTrees.h"
#include "stateengine/src/sync/TreeMaker.h"

namespace ky::sync
{
// The trees are built by their families' units (Rdr3*Trees.cpp).
std::shared_ptr<SyncTreeBase> MakeSyncTree(int32_t entityType)
{
	// A negative number becomes a large unsigned one and gets null unless listed.
	switch (uint32_t(entityType))
	{
#define KY_RDR3_MAKE_TREE(type, name, Tree) \
	case type: \
		return MakeTree<rdr3::Tree>();
		KY_RDR3_TREE_TYPES(KY_RDR3_MAKE_TREE)
#undef KY_RDR3_MAKE_TREE
		default:
			return nullptr;
	}
}

namespace rdr3
{
const char* EntityTypeName(int32_t entityType)
{
	switch (uint32_t(entityType))
	{
#define KY_RDR3_TYPE_NAME(type, name, Tree) \
	case type: \
		return name;
		KY_RDR3_TREE_TYPES(KY_RDR3_TYPE_NAME)
#undef KY_RDR3_TYPE_NAME
		default:
			return "UNKNOWN";
	}
}
}
}
