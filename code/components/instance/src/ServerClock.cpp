#include "ServerClock.h"

#include <time.h>

#include <cstdint>

namespace
{
int64_t MonotonicMilliseconds()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
}

std::chrono::milliseconds msec()
{
	// The origin is taken once, by whichever thread calls first.
	static const int64_t origin = MonotonicMilliseconds();
	return std::chrono::milliseconds(MonotonicMilliseconds() - origin);
}
