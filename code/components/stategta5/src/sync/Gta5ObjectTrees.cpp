// The gta5 trees of the doors, objects and pickups.

#include "SyncTrees.h"
#include "TreeFamily.h"

namespace ky::sync
{
template std::shared_ptr<SyncTreeBase> MakeTree<CDoorSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CObjectSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CPickupSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CPickupPlacementSyncTree>();
}
