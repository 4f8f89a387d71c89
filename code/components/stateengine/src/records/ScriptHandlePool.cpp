/*
 * Hands out numbered slots behind script handles, scanning in a circle from a hint and growing the
 * table by half when no slot is free. One byte per slot holds both the free bit and the 7-bit
 * generation, so allocation, freeing and handle checks agree through it. Entries stay where they
 * are when the table grows. Nothing here takes the lock.
 */
#include "stateengine/src/records/ScriptHandlePool.h"

#include <algorithm>
#include <limits>
#include <new>

namespace ky
{
namespace
{
// The count after one growth from n slots.
int32_t GrownCount(int32_t n)
{
	// The sum is made in 64 bits so that it cannot overflow. 1500 gives 2250, while 0 and 1 gain
	// nothing from their half and take n + 1.
	int64_t grown = int64_t(n) + n / 2;
	if (grown <= n || grown > std::numeric_limits<int32_t>::max())
	{
		return n == std::numeric_limits<int32_t>::max() ? n : n + 1;
	}
	return int32_t(grown);
}
}

HandleEntry* ScriptHandlePool::Allocate()
{
	for (;;)
	{
		while (m_slotCount == 0)
		{
			if (!Grow(GrownCount(0)))
			{
				return nullptr;
			}
		}
		if (m_hint < 0 || m_hint >= m_slotCount)
		{
			m_hint = 0;
		}
		int32_t slot = m_hint;
		for (int32_t walked = 0; walked < m_slotCount && !IsFree(slot); ++walked)
		{
			slot = slot + 1 == m_slotCount ? 0 : slot + 1;
		}
		if (!IsFree(slot))
		{
			int32_t grown = GrownCount(m_slotCount);
			if (grown == m_slotCount || !Grow(grown))
			{
				return nullptr;
			}
			continue;
		}
		m_hint = slot + 1;
		// The mask also clears the free bit: a fresh slot at 0x80 becomes 1, and 0xFF wraps to 0.
		uint8_t generation = uint8_t((Generation(slot) + 1) & 0x7F);
		m_generations[size_t(slot)] = generation;
		return GetEntry(slot);
	}
}

bool ScriptHandlePool::Grow(int32_t n)
{
	if (n <= 0 || n <= m_slotCount)
	{
		return true;
	}
	try
	{
		int32_t added = n - m_slotCount;
		Segment segment{m_slotCount, std::make_unique<HandleEntry[]>(size_t(added)), added};
		// With room reserved, the push_back below cannot throw, so a failed allocation leaves the
		// segments and the slot count unchanged.
		m_segments.reserve(m_segments.size() + 1);
		m_generations.resize(size_t(n), kFreeBit);
		m_segments.push_back(std::move(segment));
	}
	catch (const std::bad_alloc&)
	{
		return false;
	}
	m_hint = m_slotCount;
	m_slotCount = n;
	return true;
}

void ScriptHandlePool::Free(HandleEntry* entry)
{
	int32_t slot = IndexOf(entry);
	if (slot < 0)
	{
		return;
	}
	m_generations[size_t(slot)] |= kFreeBit;
	m_hint = std::min(m_hint, slot);
}

HandleEntry* ScriptHandlePool::GetEntry(int32_t slot)
{
	if (slot < 0 || slot >= m_slotCount)
	{
		return nullptr;
	}
	for (Segment& segment : m_segments)
	{
		if (slot < segment.first + segment.count)
		{
			return &segment.entries[size_t(slot - segment.first)];
		}
	}
	return nullptr;
}

HandleEntry* ScriptHandlePool::EntryOfHandle(int32_t handle)
{
	int64_t index = int64_t(handle) - kScriptHandleBase;
	if (index < 0)
	{
		return nullptr;
	}
	int32_t slot = int32_t(index >> 8);
	// Handle 0x20501 gives index 0x501: slot 5, generation 1.
	if (slot >= m_slotCount || IsFree(slot) || Generation(slot) != (index & 0xFF))
	{
		return nullptr;
	}
	return GetEntry(slot);
}

int32_t ScriptHandlePool::IndexOf(const HandleEntry* entry) const
{
	if (!entry)
	{
		return -1;
	}
	for (const Segment& segment : m_segments)
	{
		const HandleEntry* first = segment.entries.get();
		if (entry >= first && entry < first + segment.count)
		{
			return segment.first + int32_t(entry - first);
		}
	}
	return -1;
}

ScriptHandlePool& GetScriptHandlePool()
{
	// Lives to the end of the process: records freed by late threads still
	// give their slots back.
	static auto* pool = new ScriptHandlePool();
	return *pool;
}
}
