// The rdr3 trees of the world's other state: statistics, scenes,
// scenarios, incidents, zones, groups and directors.

#include "staterdr3/src/sync/Rdr3SyncTrees.h"
#include "stateengine/src/sync/TreeFamily.h"

namespace ky::sync
{
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CStatsTrackerSyncTree>();
// This tree and the next both come from SceneRoot, but different node arguments make them
// different types, so each needs its own instantiation.
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CAnimSceneSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CGroupScenarioSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CWorldStateSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CIncidentSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CGuardZoneSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CPedGroupSyncTree>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CCombatDirectorSyncTree>();
// The number in the name is part of the identifier; it must match the alias in the header, or the
// line doesn't compile.
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CSyncTree1435a1e78>();
template std::shared_ptr<SyncTreeBase> MakeTree<rdr3::CSyncTree1435a24c0>();
}
