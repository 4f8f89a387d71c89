/*
 * Keeps the time source in an atomic function pointer that Now calls through and Replace swaps,
 * with the steady clock standing in for null.
 */
#include "MonitorClock.h"

#include <atomic>
#include <chrono>

namespace ky::monitor_clock
{
namespace
{
int64_t SteadyMicros()
{
	auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
	return ns.count() / 1000;
}

std::atomic<Source> g_source{&SteadyMicros};
}

int64_t Now()
{
	return g_source.load(std::memory_order_relaxed)();
}

void Replace(Source source)
{
	g_source.store(source ? source : &SteadyMicros);
}
}
