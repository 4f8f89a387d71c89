#pragma once

// ky::ScriptHandlePool: the process-wide table behind script handles. A
// script names an entity by 0x20000 + (slot << 8 | generation), where the
// slot's 7-bit generation moves on at every allocation, so the handles of a
// slot's earlier use stop matching. Slots live in segments: the first holds
// the initial slots and every growth adds one with half as many again.
//
// Lock: `lock` (the handle lock) is taken shared for lookups and exclusive
// to allocate, grow or free; the pool's own operations expect the caller to
// hold it as each says. Lock order: an entity's clientSetsLock, then this
// lock, then the engine's entitiesByIdLock.

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace ky
{
namespace sync
{
struct SyncEntityState;
}

enum class HandleKind : int32_t
{
	None = 0,
	// An entity, named by its object id.
	Entity = 1,
	// A creation a script asked the server for, named by its creation token.
	RequestedCreation = 2,
};

struct HandleEntry
{
	HandleKind kind = HandleKind::None;
	uint32_t key = 0;
	// Not owned.
	sync::SyncEntityState* entity = nullptr;
};

constexpr int32_t kScriptHandleBase = 0x20000;

class ScriptHandlePool
{
public:
	static constexpr uint8_t kFreeBit = 0x80;

	// Exclusive lock held. Null when the pool cannot grow.
	HandleEntry* Allocate();
	// Exclusive lock held. n of 0, or not above the slot count, succeeds
	// without change; otherwise the slot count becomes n + n / 2 (n + 1 when
	// that is no larger or passes INT32_MAX).
	bool Grow(int32_t n);
	// Exclusive lock held: marks the entry's slot free, keeping its generation.
	void Free(HandleEntry* entry);

	// Any lock held. Null outside 0 to slot count - 1.
	HandleEntry* GetEntry(int32_t slot);
	// Any lock held. -1 for null or an entry of no segment.
	int32_t IndexOf(const HandleEntry* entry) const;

	int32_t SlotCount() const { return m_slotCount; }
	bool IsFree(int32_t slot) const { return (m_generations[size_t(slot)] & kFreeBit) != 0; }
	uint8_t Generation(int32_t slot) const { return m_generations[size_t(slot)] & 0x7F; }
	int32_t Hint() const { return m_hint; }

	// Any lock held: the handle of a slot in use.
	int32_t HandleOf(int32_t slot) const { return kScriptHandleBase + (slot << 8 | Generation(slot)); }
	// Any lock held: the entry of the slot in use that the handle names at
	// its slot's present generation; null for any other handle.
	HandleEntry* EntryOfHandle(int32_t handle);

	std::shared_mutex lock;

private:
	struct Segment
	{
		int32_t first;
		std::unique_ptr<HandleEntry[]> entries;
		int32_t count;
	};

	int32_t m_slotCount = 0;
	std::vector<uint8_t> m_generations;
	std::vector<Segment> m_segments;
	int32_t m_hint = 0;
};

// The pool of the process, prepared with 1500 slots when the entity-state
// component loads.
ScriptHandlePool& GetScriptHandlePool();
}
