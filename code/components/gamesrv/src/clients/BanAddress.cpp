/*
 * Turns the text of an "ip:" identifier into one normal form, so that different spellings of an
 * address compare equal. ParseBanAddress does the reading, and both BanKey and BanCovers build on
 * it. Text that is no address falls back to comparison without letter case.
 */
#include "clients/BanAddress.h"

#include "console/IgnoreCase.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include <arpa/inet.h>

namespace ky
{
namespace
{
constexpr std::string_view kPrefix = "ip:";
constexpr std::array<uint8_t, 12> kMappedHead{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

std::string Lower(std::string_view text)
{
	std::string lower(text);
	std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) { return ToLowerAscii(ch); });
	return lower;
}

void Say(std::string* problem, std::string text)
{
	if (problem)
	{
		*problem = std::move(text);
	}
}

// The prefix length after the slash: digits alone, within the width.
std::optional<int> ParseBits(std::string_view text, int width)
{
	// The limit of three characters fits 128, the widest prefix, and keeps the number far from
	// overflow.
	int bits = -1;
	if (text.empty() || text.size() > 3 ||
	    std::from_chars(text.data(), text.data() + text.size(), bits).ptr != text.data() + text.size() ||
	    bits < 0 || bits > width)
	{
		return std::nullopt;
	}
	return bits;
}
}

BanAddress BanAddress::Masked(int bits) const
{
	BanAddress masked = *this;
	masked.prefix = bits;
	for (int bit = bits; bit < Width(); ++bit)
	{
		// With 20 bits, the first one cleared is bit 20: byte 2, mask 0xF7. IPv4 stops at bit 32,
		// so its unused bytes stay zero and whole arrays can be compared.
		masked.bytes[bit / 8] &= static_cast<uint8_t>(~(0x80u >> (bit % 8)));
	}
	return masked;
}

std::string BanAddress::Key() const
{
	char text[INET6_ADDRSTRLEN] = {};
	inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof(text));
	return fmt::format("ip:{}/{}", text, prefix);
}

std::optional<BanAddress> ParseBanAddress(std::string_view identifier, std::string* problem)
{
	if (!StartsWithIgnoreCase(identifier, kPrefix))
	{
		// An empty problem tells the caller that this is another type of identifier, not a
		// mistyped address.
		Say(problem, "");
		return std::nullopt;
	}
	std::string_view rest = identifier.substr(kPrefix.size());
	std::string_view bitsText;
	bool hasBits = false;
	if (size_t slash = rest.rfind('/'); slash != std::string_view::npos)
	{
		bitsText = rest.substr(slash + 1);
		rest = rest.substr(0, slash);
		hasBits = true;
	}
	if (rest.size() >= 2 && rest.front() == '[' && rest.back() == ']')
	{
		rest = rest.substr(1, rest.size() - 2);
	}

	BanAddress address;
	std::string host(rest);
	if (host.find(':') == std::string::npos)
	{
		address.v6 = false;
		if (inet_pton(AF_INET, host.c_str(), address.bytes.data()) != 1)
		{
			Say(problem, fmt::format("{} is not an IPv4 or IPv6 address", host));
			return std::nullopt;
		}
	}
	else
	{
		address.v6 = true;
		if (inet_pton(AF_INET6, host.c_str(), address.bytes.data()) != 1)
		{
			Say(problem, fmt::format("{} is not an IPv4 or IPv6 address", host));
			return std::nullopt;
		}
	}

	int bits = address.Width();
	if (hasBits)
	{
		auto parsed = ParseBits(bitsText, address.Width());
		if (!parsed)
		{
			Say(problem, fmt::format("/{} is not a prefix length from 0 to {}", bitsText, address.Width()));
			return std::nullopt;
		}
		bits = *parsed;
	}

	// A mapped address (and a range within the mapped block) is IPv4.
	if (address.v6 && bits >= 96 && std::equal(kMappedHead.begin(), kMappedHead.end(), address.bytes.begin()))
	{
		BanAddress v4;
		std::copy(address.bytes.begin() + 12, address.bytes.end(), v4.bytes.begin());
		address = v4;
		bits -= 96;
	}
	address.prefix = address.Width();

	BanAddress range = address.Masked(bits);
	if (range.bytes != address.bytes)
	{
		Say(problem, fmt::format("it has bits set past its first {}: the range is {}", bits, range.Key()));
		return std::nullopt;
	}
	return range;
}

std::string BanKey(std::string_view identifier)
{
	auto address = ParseBanAddress(identifier);
	return address ? address->Key() : Lower(identifier);
}

bool BanCovers(std::string_view held, std::string_view identifier)
{
	auto range = ParseBanAddress(held);
	auto address = range ? ParseBanAddress(identifier) : std::nullopt;
	if (!range || !address)
	{
		return EqualsIgnoreCase(held, identifier);
	}
	return range->v6 == address->v6 && range->prefix <= address->prefix &&
	       address->Masked(range->prefix).bytes == range->bytes;
}
}
