/*
 * Defines the record pool; a dying record clears its handle entry's pointer and frees the slot
 * under the exclusive lock.
 */
#include "stateengine/src/records/Pool.h"
#include "stateengine/src/records/ScriptHandlePool.h"

#include <mutex>

namespace ky::sync
{
sync_entity_pool syncEntityPool;

SyncEntityState::~SyncEntityState()
{
	if (handleEntry)
	{
		ScriptHandlePool& pool = GetScriptHandlePool();
		std::unique_lock lock(pool.lock);
		handleEntry->entity = nullptr;
		pool.Free(handleEntry);
		handleEntry = nullptr;
	}
}
}
