/*
 * Parses, prints and matches IP addresses, CIDR networks and blank-separated lists of networks.
 * Addresses are held as bytes in network order with their family, so one bitwise prefix comparison
 * serves both IPv4 and IPv6. Parsing a network clears its host bits, and a list is searched from
 * front to back until a network contains the address.
 */
#include "IpNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace net
{
namespace
{
constexpr std::string_view kBlanks = " \t\n\v\f\r";

// Decimal digits only, at most three: no sign, no blanks, no empty text.
std::optional<int> ParsePrefixLength(std::string_view text)
{
	// Three digits keep the value at 999 or less, so it cannot overflow; the caller checks it
	// against the address size. Leading zeros are accepted: "008" is 8.
	if (text.empty() || text.size() > 3)
	{
		return std::nullopt;
	}
	int value = 0;
	for (char c : text)
	{
		if (c < '0' || c > '9')
		{
			return std::nullopt;
		}
		value = value * 10 + (c - '0');
	}
	return value;
}

// Clears every bit after the first `prefixLength`.
void Mask(std::array<uint8_t, 16>& bytes, int bitCount, int prefixLength)
{
	for (int bit = prefixLength; bit < bitCount; ++bit)
	{
		bytes[bit / 8] &= static_cast<uint8_t>(~(0x80u >> (bit % 8)));
	}
}

// A /20 compares two whole bytes, then the third under mask 0xF0. Length 0 compares nothing, so
// every address of the family matches.
bool SamePrefix(const std::array<uint8_t, 16>& left, const std::array<uint8_t, 16>& right, int prefixLength)
{
	int wholeBytes = prefixLength / 8;
	if (std::memcmp(left.data(), right.data(), wholeBytes) != 0)
	{
		return false;
	}
	int restBits = prefixLength % 8;
	// Also keeps a full /128 from reading bytes[16], one past the end.
	if (restBits == 0)
	{
		return true;
	}
	auto mask = static_cast<uint8_t>(0xFFu << (8 - restBits));
	return (left[wholeBytes] & mask) == (right[wholeBytes] & mask);
}
}

std::optional<IpAddress> IpAddress::Parse(std::string_view text)
{
	// inet_pton needs a terminated string; anything longer is no address.
	char buffer[INET6_ADDRSTRLEN + 1];
	if (text.size() >= sizeof(buffer))
	{
		return std::nullopt;
	}
	std::memcpy(buffer, text.data(), text.size());
	buffer[text.size()] = '\0';

	IpAddress address;
	if (inet_pton(AF_INET, buffer, address.bytes.data()) == 1)
	{
		address.family = AF_INET;
		return address;
	}
	if (inet_pton(AF_INET6, buffer, address.bytes.data()) == 1)
	{
		address.family = AF_INET6;
		return address;
	}
	return std::nullopt;
}

// Takes the address only, without the port; a peer of any other family gives no value.
std::optional<IpAddress> IpAddress::FromPeer(const PeerAddress& peer)
{
	IpAddress address;
	const sockaddr* raw = peer.GetSocketAddress();
	if (peer.GetAddressFamily() == AF_INET)
	{
		const auto* v4 = reinterpret_cast<const sockaddr_in*>(raw);
		address.family = AF_INET;
		std::memcpy(address.bytes.data(), &v4->sin_addr, 4);
		return address;
	}
	if (peer.GetAddressFamily() == AF_INET6)
	{
		const auto* v6 = reinterpret_cast<const sockaddr_in6*>(raw);
		address.family = AF_INET6;
		std::memcpy(address.bytes.data(), &v6->sin6_addr, 16);
		return address;
	}
	return std::nullopt;
}

int IpAddress::BitCount() const
{
	return family == AF_INET ? 32 : 128;
}

std::string IpAddress::ToString() const
{
	char buffer[INET6_ADDRSTRLEN];
	if (!inet_ntop(family, bytes.data(), buffer, sizeof(buffer)))
	{
		return {};
	}
	return buffer;
}

std::optional<IpNetwork> IpNetwork::Parse(std::string_view text)
{
	size_t slash = text.find('/');
	// Without a slash, `slash` is npos and this takes the whole text.
	std::string_view addressText = text.substr(0, slash);

	auto address = IpAddress::Parse(addressText);
	if (!address)
	{
		return std::nullopt;
	}

	// A bare address is a network of one host: /32 for IPv4, /128 for IPv6.
	int prefixLength = address->BitCount();
	if (slash != std::string_view::npos)
	{
		std::string_view prefixText = text.substr(slash + 1);
		if (prefixText.find('/') != std::string_view::npos)
		{
			return std::nullopt;
		}
		auto parsed = ParsePrefixLength(prefixText);
		if (!parsed || *parsed > address->BitCount())
		{
			return std::nullopt;
		}
		prefixLength = *parsed;
	}

	Mask(address->bytes, address->BitCount(), prefixLength);
	return IpNetwork{*address, static_cast<uint8_t>(prefixLength)};
}

bool IpNetwork::Contains(const IpAddress& candidate) const
{
	return candidate.family == address.family && SamePrefix(candidate.bytes, address.bytes, prefixLength);
}

std::string IpNetwork::ToString() const
{
	return address.ToString() + "/" + std::to_string(prefixLength);
}

NetworkList NetworkList::Parse(std::string_view text)
{
	NetworkList list;
	size_t position = 0;
	while (position < text.size())
	{
		size_t start = text.find_first_not_of(kBlanks, position);
		if (start == std::string_view::npos)
		{
			break;
		}
		size_t end = text.find_first_of(kBlanks, start);
		if (end == std::string_view::npos)
		{
			end = text.size();
		}
		// An unreadable piece is skipped and the pieces after it still count.
		if (auto network = IpNetwork::Parse(text.substr(start, end - start)))
		{
			list.networks.push_back(*network);
		}
		position = end;
	}
	return list;
}

std::string NetworkList::ToString() const
{
	std::string text;
	for (const auto& network : networks)
	{
		if (!text.empty())
		{
			text += ' ';
		}
		text += network.ToString();
	}
	return text;
}

// An empty list contains no address.
bool NetworkList::Contains(const IpAddress& address) const
{
	for (const auto& network : networks)
	{
		if (network.Contains(address))
		{
			return true;
		}
	}
	return false;
}
}
