#pragma once

// IP addresses and CIDR networks as the server's settings write them
// ("10.0.0.0/8", "fd00::/8", or a bare address meaning the whole length).
// A network keeps its address masked to the prefix. An address lies in a
// network only when both are of the same family: IPv4-mapped and 6to4 IPv6
// addresses are IPv6 addresses, since their embedded IPv4 part is whatever
// the sender chose to write there.

#include "KyExport.h"
#include "PeerAddress.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net
{
struct KY_EXPORT IpAddress
{
	// AF_INET or AF_INET6.
	int family = 0;
	// Network order; an IPv4 address uses the first 4 bytes, the rest stay 0.
	std::array<uint8_t, 16> bytes{};

	// Dotted-decimal IPv4 or textual IPv6 without brackets, port or zone.
	static std::optional<IpAddress> Parse(std::string_view text);
	// Empty for a family other than IPv4 or IPv6.
	static std::optional<IpAddress> FromPeer(const PeerAddress& peer);

	// 32 or 128.
	int BitCount() const;
	// Dotted-decimal, or compressed lower-case IPv6.
	std::string ToString() const;

	bool operator==(const IpAddress& other) const = default;
};

struct KY_EXPORT IpNetwork
{
	IpAddress address;
	uint8_t prefixLength = 0;

	// "address/prefix" or a bare address. Fails on anything else: not an
	// address, more than one "/", a prefix that is not decimal digits, or a
	// prefix longer than the address.
	static std::optional<IpNetwork> Parse(std::string_view text);

	bool Contains(const IpAddress& address) const;
	std::string ToString() const;

	bool operator==(const IpNetwork& other) const = default;
};

// Networks in the order written; duplicates allowed.
struct KY_EXPORT NetworkList
{
	std::vector<IpNetwork> networks;

	// Pieces separated by runs of blanks (space, tab, LF, VT, FF, CR); pieces
	// that are no network are dropped without a word.
	static NetworkList Parse(std::string_view text);
	// Every network as "address/prefix", separated by one space.
	std::string ToString() const;

	bool Contains(const IpAddress& address) const;

	bool operator==(const NetworkList& other) const = default;
};
}
