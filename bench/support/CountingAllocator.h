#pragma once

// The heap allocations of the whole process so far, counted by the global
// operator new that CountingAllocator.cpp puts in place of the library's.
// A benchmark reads the count before and after its loop.

#include <cstdint>

namespace bench
{
uint64_t Allocations();
}
