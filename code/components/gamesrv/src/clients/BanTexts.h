#pragma once

// What the ban list says, to the operator and to a banned player: the
// length of a ban as typed (30s, 10m, 12h, 7d, 2w), the end of a ban as a
// time of day in UTC, one line per ban, and the refusal a banned player
// gets at connect and when kicked.

#include "clients/BanList.h"

#include "KyExport.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ky
{
// The seconds a text such as "30m" stands for: digits and one of s, m, h, d
// or w; none for any other text, and for more than 100 years.
KY_EXPORT std::optional<int64_t> ParseBanDuration(const std::string& text);

// "2025-05-01 12:00:00 UTC".
KY_EXPORT std::string FormatBanTime(int64_t seconds);

// "#2 ann (ip:192.0.2.1), until 2025-05-01 12:00:00 UTC: cheating"; a ban
// that does not end says "permanent".
KY_EXPORT std::string DescribeBan(const Ban& ban);

// "You are banned from this server: cheating. The ban ends at 2025-05-01
// 12:00:00 UTC." (or "The ban does not end.").
KY_EXPORT std::string BanRefusalText(const Ban& ban);
}
