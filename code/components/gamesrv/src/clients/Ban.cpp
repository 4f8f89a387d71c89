/*
 * Matches identifiers against a ban and reads the wall clock in whole seconds.
 */
#include "clients/Ban.h"

#include "clients/BanAddress.h"

#include <algorithm>
#include <chrono>

namespace ky
{
bool Ban::Holds(const std::string& identifier) const
{
	// The held one goes first: a range covers an address, not the reverse.
	return std::any_of(identifiers.begin(), identifiers.end(),
	                   [&identifier](const std::string& held) { return BanCovers(held, identifier); });
}

int64_t BanClockNow()
{
	return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
	    .count();
}
}
