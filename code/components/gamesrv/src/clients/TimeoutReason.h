#pragma once

// The reason a timed-out client is dropped with: the reliable packets it
// still owed when the transport gave up on it, when it was heard from just
// before (the summary then says why), else how long it has been silent.

#include "clients/DropReasons.h"
#include "KyExport.h"
#include "core/NetBackend.h"

#include <cstdint>
#include <string>

namespace ky
{
// Clients silent this long or longer are dropped without the summary.
inline constexpr int64_t kTimeoutSummaryAgeMs = 1500;

struct TimeoutDrop
{
	DropReason code;
	std::string text;
};

// An empty summary gives the silence reason.
KY_EXPORT TimeoutDrop TimedOutReason(int64_t ageMs, const TimeoutInfo& summary);
}
