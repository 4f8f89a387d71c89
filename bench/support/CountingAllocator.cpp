#include "CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<uint64_t> g_allocations{0};
}

uint64_t bench::Allocations()
{
	return g_allocations.load(std::memory_order_relaxed);
}

// Counting replacements of the global allocation functions; they pair
// malloc with free by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size)
{
	g_allocations.fetch_add(1, std::memory_order_relaxed);
	if (void* block = std::malloc(size != 0 ? size : 1))
	{
		return block;
	}
	throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
	std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
	std::free(block);
}
