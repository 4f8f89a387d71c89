// The gta5 trees of the boats and aircraft.

#include "stategta5/src/sync/SyncTrees.h"
#include "stateengine/src/sync/TreeFamily.h"

namespace ky::sync
{
template std::shared_ptr<SyncTreeBase> MakeTree<CBoatSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CSubmarineSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CHeliSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CPlaneSyncTree>();
}
