#include "http2/SessionMemory.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace net::http2
{
namespace
{
// Every block starts with its capacity; a header of malloc's alignment keeps
// the memory handed out at that alignment.
constexpr size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(size_t));

// Kept sizes: 64, 128, ... 2048 bytes.
constexpr size_t kSmallest = 64;
constexpr size_t kSizes = 6;
constexpr size_t kLargest = kSmallest << (kSizes - 1);

// Under the address sanitizer a kept block would hide a use after free.
#if defined(__SANITIZE_ADDRESS__)
#define QUOVAN_SESSION_MEMORY_KEEPS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOVAN_SESSION_MEMORY_KEEPS 0
#endif
#endif
#ifndef QUOVAN_SESSION_MEMORY_KEEPS
#define QUOVAN_SESSION_MEMORY_KEEPS 1
#endif
constexpr uint32_t kKept = QUOVAN_SESSION_MEMORY_KEEPS ? 256 : 0;

struct FreeBlock
{
	FreeBlock* next;
};

// Trivially destructible, so it stays usable while the thread's other
// thread-local objects are destroyed; the closer below empties it.
struct Kept
{
	FreeBlock* heads[kSizes];
	uint32_t counts[kSizes];
	// The closer below was made: the thread's first kept block makes it.
	bool armed;
	bool closed;
};

thread_local Kept t_kept{};

void Release(void* memory)
{
	std::free(static_cast<unsigned char*>(memory) - kHeader);
}

struct Closer
{
	bool armed = false;

	~Closer()
	{
		Kept& kept = t_kept;
		kept.closed = true;
		for (size_t index = 0; index < kSizes; ++index)
		{
			while (FreeBlock* block = kept.heads[index])
			{
				kept.heads[index] = block->next;
				Release(block);
			}
			kept.counts[index] = 0;
		}
	}
};

thread_local Closer t_closer;

// The kept size that holds `size` bytes, or kSizes and beyond for a larger block.
size_t SizeIndex(size_t size)
{
	return size <= kSmallest ? 0 : std::bit_width(size - 1) - std::bit_width(kSmallest - 1);
}

size_t& Capacity(void* memory)
{
	return *reinterpret_cast<size_t*>(static_cast<unsigned char*>(memory) - kHeader);
}

void* Allocate(size_t size)
{
	size_t index = SizeIndex(size);
	if (index < kSizes)
	{
		Kept& kept = t_kept;
		if (FreeBlock* block = kept.heads[index])
		{
			kept.heads[index] = block->next;
			--kept.counts[index];
			return block;
		}
	}
	size_t capacity = index < kSizes ? kSmallest << index : size;
	auto* block = static_cast<unsigned char*>(std::malloc(kHeader + capacity));
	if (!block)
	{
		return nullptr;
	}
	*reinterpret_cast<size_t*>(block) = capacity;
	return block + kHeader;
}

void Free(void* memory)
{
	if (!memory)
	{
		return;
	}
	// Only a kept size is at most the largest kept size.
	size_t capacity = Capacity(memory);
	if (capacity <= kLargest)
	{
		size_t index = SizeIndex(capacity);
		Kept& kept = t_kept;
		if (!kept.closed && kept.counts[index] < kKept)
		{
			if (!kept.armed)
			{
				kept.armed = true;
				t_closer.armed = true;
			}
			auto* block = static_cast<FreeBlock*>(memory);
			block->next = kept.heads[index];
			kept.heads[index] = block;
			++kept.counts[index];
			return;
		}
	}
	Release(memory);
}

void* AllocateZeroed(size_t count, size_t size)
{
	if (size != 0 && count > SIZE_MAX / size)
	{
		return nullptr;
	}
	void* memory = Allocate(count * size);
	if (memory)
	{
		std::memset(memory, 0, count * size);
	}
	return memory;
}

void* Reallocate(void* memory, size_t size)
{
	if (!memory)
	{
		return Allocate(size);
	}
	if (size == 0)
	{
		Free(memory);
		return nullptr;
	}
	size_t capacity = Capacity(memory);
	if (size <= capacity)
	{
		return memory;
	}
	void* grown = Allocate(size);
	if (!grown)
	{
		return nullptr;
	}
	std::memcpy(grown, memory, capacity);
	Free(memory);
	return grown;
}

nghttp2_mem g_memory{
    nullptr,
    [](size_t size, void*) { return Allocate(size); },
    [](void* memory, void*) { Free(memory); },
    [](size_t count, size_t size, void*) { return AllocateZeroed(count, size); },
    [](void* memory, size_t size, void*) { return Reallocate(memory, size); },
};
}

nghttp2_mem* SessionMemory()
{
	return &g_memory;
}
}
