#pragma once

// What the ban list says, to the operator and to a banned player: the
// length of a ban as typed (30s, 10m, 12h, 7d, 2w), the end of a ban as a
// time of day in UTC, one line per ban, and the refusal a banned player
// gets at connect and when kicked.

#include "clients/Ban.h"

#include "KyExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ky
{
// What the word after a ban's target is: a length ("30s", "10m", "12h",
// "7d", "2w": a whole number above 0 and one of s, m, h, d or w, at most 100
// years), "permanent", or the first word of the reason. A word that starts
// as a number does (a digit, or a sign or point before one) is a length or
// a mistake, never a reason: "7D", "1y", "1.5h", "0d", "-1d" and "6000w"
// ban nothing rather than ban for good.
struct BanDurationWord
{
	enum class Kind
	{
		Length,
		Permanent,
		Reason,
		Mistyped,
	};
	Kind kind = Kind::Reason;
	int64_t seconds = 0;
	// For a mistyped word: "7D is not a length of time".
	std::string problem;
};

KY_EXPORT BanDurationWord ReadBanDuration(std::string_view word);

// The forms a length takes, for the operator who mistyped one.
KY_EXPORT extern const char* const kBanDurationForms;

// "2025-05-01 12:00:00 UTC".
KY_EXPORT std::string FormatBanTime(int64_t seconds);

// "#2 ann (ip:192.0.2.1), until 2025-05-01 12:00:00 UTC: cheating"; a ban
// that does not end says "permanent".
KY_EXPORT std::string DescribeBan(const Ban& ban);

// "You are banned from this server: cheating. The ban ends at 2025-05-01
// 12:00:00 UTC." (or "The ban does not end.").
KY_EXPORT std::string BanRefusalText(const Ban& ban);
}
