#pragma once

#include <atomic>
#include <cstdint>

namespace bench
{
// While true, every malloc-family call of the process is counted.
extern std::atomic<bool> g_countHeapCalls;
extern std::atomic<uint64_t> g_heapCalls;

// Heap calls made while the function ran.
template<typename F>
uint64_t CountHeapCalls(F&& function)
{
	uint64_t before = g_heapCalls.load();
	g_countHeapCalls = true;
	function();
	g_countHeapCalls = false;
	return g_heapCalls.load() - before;
}
}
