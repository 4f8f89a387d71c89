// Counts the process's heap calls while counting is on: this program's own
// malloc family wins the symbol lookup for every library, and forwards to
// glibc's.

#include "HeapCounter.h"

#include <cstddef>

// Stands in for the process's malloc family with wrappers that bump a shared counter while the
// flag is on and then pass the request to glibc's internal entry points. Those entry points are
// needed because calling malloc by its usual name here would come back into the wrapper without
// end. The aligned variants all go through memalign.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);
extern "C" void __libc_free(void* pointer);

namespace bench
{
// Both are initialised at compile time, so allocations made before static constructors run already
// find them valid.
std::atomic<bool> g_countHeapCalls{false};
std::atomic<uint64_t> g_heapCalls{0};
}

namespace
{
// Runs inside malloc itself, so it must not allocate; it touches nothing but the two atomics.
void Count()
{
	if (bench::g_countHeapCalls.load(std::memory_order_relaxed))
	{
		bench::g_heapCalls.fetch_add(1, std::memory_order_relaxed);
	}
}
}

extern "C" void* malloc(size_t size)
{
	Count();
	return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
	Count();
	return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, size_t size)
{
	Count();
	return __libc_realloc(pointer, size);
}

extern "C" void* memalign(size_t alignment, size_t size)
{
	Count();
	return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
	Count();
	return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
	Count();
	void* pointer = __libc_memalign(alignment, size);
	if (!pointer)
	{
		// posix_memalign reports failure through its return value, so out stays unwritten here.
		return 12;
	}
	*out = pointer;
	return 0;
}

extern "C" void free(void* pointer)
{
	// Freeing null does no heap work and is not counted.
	if (pointer)
	{
		Count();
	}
	__libc_free(pointer);
}
