// The gta5 trees of the doors, objects and pickups.

#include "stategta5/src/sync/SyncTrees.h"
#include "stateengine/src/sync/TreeFamily.h"

namespace ky::sync
{
template std::shared_ptr<SyncTreeBase> MakeTree<CDoorSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CObjectSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CPickupSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CPickupPlacementSyncTree>();
}
