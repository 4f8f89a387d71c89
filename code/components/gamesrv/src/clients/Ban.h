#pragma once

// One ban: who may not come in (by any identifier a player has, such as
// "ip:192.0.2.1", or a range such as "ip:192.0.2.0/24"), why, and until
// when.

#include "KyExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ky
{
// The highest ban number: every reader of the file, a script's JSON
// included, holds it exactly.
constexpr uint64_t kMostBanNumber = (uint64_t(1) << 53) - 1;

constexpr const char* kDefaultBanReason = "Banned by the server's operator.";

struct KY_EXPORT Ban
{
	uint64_t id = 0;
	std::vector<std::string> identifiers;
	std::string name;
	std::string reason;
	int64_t since = 0;
	// None: the ban does not end.
	std::optional<int64_t> until;
	std::string by;

	bool IsActiveAt(int64_t now) const { return !until || *until > now; }
	// Whether it takes in a player's identifier (letter case aside, and any
	// address in a range it holds).
	bool Holds(const std::string& identifier) const;
};

// Seconds since 1970, as the bans count them.
KY_EXPORT int64_t BanClockNow();
}
