// The gta5 trees of the road and rail vehicles (the trailer's is the automobile's).

#include "stategta5/src/sync/SyncTrees.h"
#include "stateengine/src/sync/TreeFamily.h"

namespace ky::sync
{
template std::shared_ptr<SyncTreeBase> MakeTree<CAutomobileSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CBikeSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CTrainSyncTree>();
}
