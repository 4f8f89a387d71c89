// The rdr3 trees of the peds, players, ped-like entities and herds.

#include "staterdr3/src/sync/Rdr3SyncTrees.h"
#include "stateengine/src/sync/TreeFamily.h"

namespace ky::sync
{
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CPedLikeSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CPedSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CPlayerSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CHerdSyncTree>();
}
