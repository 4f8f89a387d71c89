#pragma once

// Limits that refill too slowly to matter during a test, so a burst is cut
// off at the same packet however slowly the machine runs. A new key's bucket
// starts with the steady clock's seconds times the rate (at most the burst),
// so the rate stays high enough for it to start full.

#include "TokenBucket.h"

#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <fmt/printf.h>

#include <algorithm>

namespace ky::test
{
// Before the limiter is made; the setting stays for the process, as the
// limiters do.
inline void SetSlowRate(console::Context* context, const char* limiter, double burst)
{
	double rate = std::max(0.02, 2 * burst / TokenBucket::Now());
	new ConVar<float>(context, fmt::sprintf("rateLimiter_%s_rate", limiter), ConVar_None, float(rate));
}
}
