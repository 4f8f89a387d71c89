#pragma once

// What a tree family's unit builds its makers with: the maker's definition,
// instantiated there once for each tree of the family.

#include "stateengine/src/sync/TreeMaker.h"

namespace ky::sync
{
// One allocation holds the ownership counts and the whole tree, every node
// and every raw buffer up to its inline size.
template<typename Tree>
std::shared_ptr<SyncTreeBase> MakeTree()
{
	return std::make_shared<Tree>();
}
}
