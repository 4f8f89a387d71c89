#pragma once

// Limits that refill too slowly to matter during a test, so a burst is cut
// off at the same packet however slowly the machine runs.

#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <fmt/printf.h>

#include <memory>
#include <vector>

namespace ky::test
{
// Before the limiter is made; the setting stays for the process, as the
// limiters do. The list is never destroyed (the limiters may read their
// settings while the process exits), and it keeps them reachable.
inline void SetSlowRate(console::Context* context, const char* limiter, double burst)
{
	static auto* settings = new std::vector<std::unique_ptr<ConVar<float>>>();
	settings->push_back(std::make_unique<ConVar<float>>(context, fmt::sprintf("rateLimiter_%s_rate", limiter),
	                                                    ConVar_None, 0.02f));
}
}
