#pragma once

// The clock of bookmark deadlines, in microseconds. Monotonic and shared by
// the host and every script runtime: a runtime that schedules an absolute
// deadline reads this clock and nothing else.

#include "KyExport.h"

#include <cstdint>

namespace ky
{
KY_EXPORT int64_t BookmarkClockMicros();
}
