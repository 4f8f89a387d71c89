// The rdr3 trees of the vehicles (the trailer's is the automobile's).

#include "staterdr3/src/sync/Rdr3SyncTrees.h"
#include "stateengine/src/sync/TreeFamily.h"

namespace ky::sync
{
// Each line emits MakeTree's code for one tree in this unit. A program may hold an explicit
// instantiation only once, so type 13, which uses this same tree type, must not get a second line.
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CAutomobileSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CBikeSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CBoatSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CHeliSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CPlaneSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CSubmarineSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CTrainSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CDraftVehSyncTree>();
}
