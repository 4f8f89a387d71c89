// The gta5 trees of the peds and players.

#include "SyncTrees.h"
#include "TreeFamily.h"

namespace ky::sync
{
template std::shared_ptr<SyncTreeBase> MakeTree<CPedSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<CPlayerSyncTree>();
}
