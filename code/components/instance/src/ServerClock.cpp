#include "ServerClock.h"

#include <time.h>

#include <algorithm>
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
	// The origin is the first caller's own reading, so that call answers 0
	// even when a millisecond ends between two readings. A thread that read
	// the clock just before another one set the origin sees 0, not less.
	int64_t now = MonotonicMilliseconds();
	static const int64_t origin = now;
	return std::chrono::milliseconds(std::max<int64_t>(now - origin, 0));
}
