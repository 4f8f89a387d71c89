#pragma once

// The pools of the entity-state engine and the references into them. Pools
// grow in large blocks and never give memory back; references count in a
// pooled control block (SharedReference.h). The pools are defined once, in
// the entity-state library.

#include "core/ObjectPool.h"
#include "core/SharedReference.h"
#include "stateengine/src/records/SyncEntityState.h"

namespace ky::sync
{
// Blocks of 2, 4, 8, 16, 32 MiB, then 64 MiB for every further block.
using sync_entity_pool = object_pool<SyncEntityState, 2097152, 5, 1>;

extern sync_entity_pool syncEntityPool;

using SyncEntityRef = shared_reference<SyncEntityState, &syncEntityPool>;
using SyncEntityWeakRef = weak_reference<SyncEntityState, &syncEntityPool>;
}
