/*
 * Stores profiler events in an append-only buffer that many threads can fill without a lock while
 * others read it. Append reserves an index, builds the event in its slot and then publishes it
 * through the slot's ready flag. Chunks double in size and are mapped on first use, so growth does
 * not move existing events.
 */
#include "ProfilerEventBuffer.h"

#include <bit>
#include <stdexcept>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ky
{
namespace
{
struct Position
{
	size_t chunk;
	size_t offset;
	size_t chunkSize;
};

// Index i lives in chunk k where 1024 << k <= i + 1024 < 2048 << k.
template<size_t FirstBits>
Position Locate(uint64_t index)
{
	// With FirstBits 10, index 1023 shifts to 2047 and is the last slot of chunk 0. Index 1024
	// shifts to 2048, giving chunk 1, offset 0, chunk size 2048.
	uint64_t shifted = index + (uint64_t(1) << FirstBits);
	size_t top = std::bit_width(shifted) - 1;
	size_t chunk = top - FirstBits;
	return {chunk, size_t(shifted - (uint64_t(1) << top)), size_t(1) << top};
}
}

ProfilerEventBuffer::ProfilerEventBuffer() = default;

ProfilerEventBuffer::~ProfilerEventBuffer()
{
	uint64_t count = m_reserved.load();
	for (uint64_t index = 0; index < count; ++index)
	{
		Position position = Locate<kFirstChunkBits>(index);
		// A slot that was reserved but not published holds no event to destroy.
		if (Slot* slots = m_chunks[position.chunk].load(); slots && slots[position.offset].ready)
		{
			slots[position.offset].Event().~ProfilerEvent();
		}
	}
	for (size_t chunk = 0; chunk < kChunkCount; ++chunk)
	{
		if (Slot* slots = m_chunks[chunk].load())
		{
			UnmapChunk(slots, size_t(1) << (chunk + kFirstChunkBits));
		}
	}
}

ProfilerEventBuffer::Slot* ProfilerEventBuffer::MapChunk(size_t slots)
{
	// Anonymous mappings start zero-filled, so each ready flag reads false without any slot being
	// constructed.
	void* memory = mmap(nullptr, slots * sizeof(Slot), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (memory == MAP_FAILED)
	{
		throw std::bad_alloc();
	}
#if defined(__SANITIZE_ADDRESS__)
	// The records' texts live on the heap and are reached only from here;
	// the leak checker scans no mapping it was not told about.
	__lsan_register_root_region(memory, slots * sizeof(Slot));
#endif
	return static_cast<Slot*>(memory);
}

void ProfilerEventBuffer::UnmapChunk(Slot* chunk, size_t slots)
{
#if defined(__SANITIZE_ADDRESS__)
	__lsan_unregister_root_region(chunk, slots * sizeof(Slot));
#endif
	munmap(chunk, slots * sizeof(Slot));
}

ProfilerEventBuffer::Slot& ProfilerEventBuffer::SlotAt(uint64_t index)
{
	Position position = Locate<kFirstChunkBits>(index);
	std::atomic<Slot*>& chunk = m_chunks.at(position.chunk);
	Slot* slots = chunk.load(std::memory_order_acquire);
	if (!slots)
	{
		// Racing first writers of a chunk: one allocation wins, the others
		// drop theirs.
		Slot* fresh = MapChunk(position.chunkSize);
		// On failure the exchange loads the winner's pointer into slots, which the return below
		// then uses.
		if (chunk.compare_exchange_strong(slots, fresh, std::memory_order_acq_rel))
		{
			slots = fresh;
		}
		else
		{
			UnmapChunk(fresh, position.chunkSize);
		}
	}
	return slots[position.offset];
}

const ProfilerEventBuffer::Slot* ProfilerEventBuffer::PublishedSlot(uint64_t index) const
{
	Position position = Locate<kFirstChunkBits>(index);
	const Slot* slots = m_chunks.at(position.chunk).load(std::memory_order_acquire);
	if (!slots || !std::atomic_ref<bool>(const_cast<bool&>(slots[position.offset].ready)).load(std::memory_order_acquire))
	{
		return nullptr;
	}
	return &slots[position.offset];
}

void ProfilerEventBuffer::Append(ProfilerEvent&& event)
{
	Slot& slot = SlotAt(m_reserved.fetch_add(1, std::memory_order_relaxed));
	new (slot.storage) ProfilerEvent(std::move(event));
	// The release store pairs with the acquire load in PublishedSlot; a reader that sees the flag
	// set also sees the finished event.
	std::atomic_ref<bool>(slot.ready).store(true, std::memory_order_release);
}

// Visits a gapless run from index 0 and returns its length. If five slots are reserved and index 3
// is not yet published, it visits 0 to 2 and returns 3, even if index 4 is ready.
size_t ProfilerEventBuffer::ForEach(const std::function<void(const ProfilerEvent&)>& function) const
{
	uint64_t count = m_reserved.load(std::memory_order_acquire);
	for (uint64_t index = 0; index < count; ++index)
	{
		const Slot* slot = PublishedSlot(index);
		if (!slot)
		{
			return index;
		}
		function(slot->Event());
	}
	return count;
}
}
