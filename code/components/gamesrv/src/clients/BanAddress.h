#pragma once

// The addresses a ban names: "ip:192.0.2.1", a range such as
// "ip:192.0.2.0/24", and IPv6 ones with or without the brackets a player's
// own identifier has ("ip:[2001:db8::1]", "ip:2001:db8::/32"). An
// IPv4-mapped IPv6 address is the IPv4 address it carries, so a dual-stack
// socket's players meet the IPv4 bans written for them.
//
// Every address identifier has one key, the same however it was spelled:
// "ip:192.0.2.0/24", "ip:2001:db8::1/128". Other identifiers are keyed by
// their text in lower case.

#include "KyExport.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ky
{
struct BanAddress
{
	bool v6 = false;
	// IPv4 in the first four bytes.
	std::array<uint8_t, 16> bytes{};
	// Bits that count, from the first: 32 or 128 for one address.
	int prefix = 0;

	int Width() const { return v6 ? 128 : 32; }
	// The same address with the bits past `bits` cleared.
	BanAddress Masked(int bits) const;
	std::string Key() const;
};

// The address an "ip:" identifier names; none for any other identifier, or
// an "ip:" one that is no address (the problem then says why, for an
// operator who typed it).
KY_EXPORT std::optional<BanAddress> ParseBanAddress(std::string_view identifier, std::string* problem = nullptr);

// The key the ban list files an identifier under.
KY_EXPORT std::string BanKey(std::string_view identifier);

// Whether the identifier a ban holds takes in a player's identifier: the
// same identifier, or a range the player's address is in.
KY_EXPORT bool BanCovers(std::string_view held, std::string_view identifier);
}
