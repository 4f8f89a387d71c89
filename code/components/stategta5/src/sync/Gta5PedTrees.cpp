// The gta5 trees of the peds and players.

#include "stategta5/src/sync/SyncTrees.h"
#include "stateengine/src/sync/TreeFamily.h"

namespace ky::sync
{
template std::shared_ptr<SyncTreeBase> MakeTree<CPedSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CPlayerSyncTree>();
}
