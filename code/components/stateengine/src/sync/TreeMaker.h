#pragma once

// The makers the sync tree factories call, one per tree type. Each is built
// in the unit of its tree family (TreeFamily.h), so that no one unit builds
// every tree of a game; a factory sees only this declaration.

#include "stateengine/src/sync/SyncTreeBase.h"

#include <memory>

namespace ky::sync
{
template<typename Tree>
std::shared_ptr<SyncTreeBase> MakeTree();
}
