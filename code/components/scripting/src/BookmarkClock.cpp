/*
 * Reads the monotonic clock in whole microseconds, so wall-clock changes never shift deadlines.
 */
#include "BookmarkClock.h"

#include <time.h>

namespace ky
{
int64_t BookmarkClockMicros()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
}
