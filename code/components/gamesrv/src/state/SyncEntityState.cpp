/*
 * Sizes an entity's frame slots by the game mode at construction, and on destruction returns its
 * script handle entry to the pool.
 */
#include "state/Pool.h"
#include "state/ScriptHandlePool.h"

#include "GameModeFlags.h"

#include <mutex>

namespace ky::sync
{
sync_entity_pool syncEntityPool;

size_t FrameSlotsOfMode()
{
	return IsBigMode() ? kFrameSlots : kLegacyFrameSlots;
}

SyncEntityState::SyncEntityState()
	: frameSlotCount(FrameSlotsOfMode()), frameSlots(std::make_unique<FrameSlot[]>(frameSlotCount))
{
}

SyncEntityState::~SyncEntityState()
{
	if (handleEntry)
	{
		ScriptHandlePool& pool = GetScriptHandlePool();
		std::unique_lock lock(pool.lock);
		// Cleared under the lock, so no holder of it finds a dying entity.
		handleEntry->entity = nullptr;
		pool.Free(handleEntry);
		handleEntry = nullptr;
	}
}
}
