// The rdr3 trees of the doors, objects, pickups, prop sets and projectiles.

#include "staterdr3/src/sync/Rdr3SyncTrees.h"
#include "stateengine/src/sync/TreeFamily.h"

namespace ky::sync
{
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CDoorSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CObjectSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CPickupSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CPickupPlacementSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CPropSetSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CWorldProjectileSyncTree>();
}
