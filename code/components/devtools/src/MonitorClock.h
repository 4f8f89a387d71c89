#pragma once

// The monitor's time source: monotonic microseconds (steady clock
// nanoseconds / 1000, truncating). Replaceable so tests can step time.

#include <cstdint>

namespace ky::monitor_clock
{
using Source = int64_t (*)();

int64_t Now();

// nullptr restores the steady clock.
void Replace(Source source);
}
