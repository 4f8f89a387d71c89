// Parsing "host" or "host:port" into a PeerAddress. The split is at the last
// colon unless a closing bracket follows it, so IPv6 hosts are written in
// brackets. Names go through the platform resolver; ResolveService first
// asks DNS for the "_kez._udp." SRV record of the host.

#include "PeerAddress.h"

#include "platform/ServiceRecordQuery.h"

#include <fmt/printf.h>

#include <cctype>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

namespace net
{
namespace
{
// Leading decimal digits like atoi, but bounded: a port outside 0..65535
// would otherwise wrap silently into another port.
std::optional<int32_t> ParsePort(std::string_view text)
{
	size_t i = 0;
	while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
	{
		++i;
	}
	bool negative = false;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
	{
		negative = text[i] == '-';
		++i;
	}
	int64_t value = 0;
	for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
	{
		value = value * 10 + (text[i] - '0');
		// Checked after each digit, so the value never passes 655359 and a port of any number of
		// digits cannot overflow it.
		if (value > 65535)
		{
			return std::nullopt;
		}
	}
	// "-0" is let through as 0, "-1" is refused.
	if (negative && value != 0)
	{
		return std::nullopt;
	}
	return static_cast<int32_t>(value);
}

// Tries IPv4, then IPv6, with no name lookup. The port is cut to 16 bits: one from ParsePort fits
// already, a default port has to be in range when the caller passes it.
std::optional<PeerAddress> FromNumeric(const std::string& host, int32_t port)
{
	sockaddr_in v4{};
	if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1)
	{
		v4.sin_family = AF_INET;
		v4.sin_port = htons(static_cast<uint16_t>(port));
		return PeerAddress(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4));
	}

	sockaddr_in6 v6{};
	if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1)
	{
		v6.sin6_family = AF_INET6;
		v6.sin6_port = htons(static_cast<uint16_t>(port));
		return PeerAddress(reinterpret_cast<const sockaddr*>(&v6), sizeof(v6));
	}
	return std::nullopt;
}

std::optional<PeerAddress> FromResolver(const std::string& host, int32_t port)
{
	addrinfo* answers = nullptr;
	std::string service = fmt::sprintf("%u", static_cast<uint32_t>(port));
	// The port goes in as the service text, so the resolver writes it into each answer and it need
	// not be set afterwards.
	if (getaddrinfo(host.c_str(), service.c_str(), nullptr, &answers) != 0)
	{
		return std::nullopt;
	}

	const addrinfo* chosen = nullptr;
	// The first IPv4 answer wins wherever it stands in the list; IPv6 is taken only when there is
	// none.
	for (const addrinfo* a = answers; a; a = a->ai_next)
	{
		if (a->ai_family == AF_INET)
		{
			chosen = a;
			break;
		}
	}
	if (!chosen)
	{
		for (const addrinfo* a = answers; a; a = a->ai_next)
		{
			if (a->ai_family == AF_INET6)
			{
				chosen = a;
				break;
			}
		}
	}

	std::optional<PeerAddress> result;
	if (chosen)
	{
		// Copies the address out, since the answers are freed just below.
		result = PeerAddress(chosen->ai_addr, static_cast<int32_t>(chosen->ai_addrlen));
	}
	freeaddrinfo(answers);
	return result;
}
}

std::optional<PeerAddress> PeerAddress::FromString(const char* text, int32_t defaultPort, LookupType lookupType)
{
	// A null text is read as an empty one.
	return FromString(std::string(text ? text : ""), defaultPort, lookupType);
}

std::optional<PeerAddress> PeerAddress::FromString(const std::string& text, int32_t defaultPort,
                                                   LookupType lookupType)
{
	std::string host = text;
	int32_t port = defaultPort;

	size_t colon = text.rfind(':');
	if (colon != std::string::npos)
	{
		size_t bracket = text.rfind(']');
		// In "[::1]" the last colon is inside the brackets, so the text stays whole and the
		// default port holds. In "[::1]:40120" the bracket comes first, and the text splits into
		// "[::1]" and 40120.
		if (bracket == std::string::npos || bracket < colon)
		{
			host = text.substr(0, colon);
			auto parsed = ParsePort(std::string_view(text).substr(colon + 1));
			if (!parsed)
			{
				return std::nullopt;
			}
			port = *parsed;
		}
	}

	// Done after the split, which needs the brackets; inet_pton takes the bare address. The size
	// test keeps a lone "[" from matching both ends.
	if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
	{
		host = host.substr(1, host.size() - 2);
	}

	if (lookupType == LookupType::NumericOnly)
	{
		return FromNumeric(host, port);
	}

	if (lookupType == LookupType::ResolveService)
	{
		uint16_t servicePort = 0;
		// A record found replaces both the host and the port, even a port written in the text. Its
		// target still goes through the resolver below. Without a record the host and port stay as
		// parsed.
		if (auto target = LookupServiceRecord("_kez._udp." + host, &servicePort))
		{
			host = *target;
			port = servicePort;
		}
	}

	return FromResolver(host, port);
}

std::optional<std::string> PeerAddress::LookupServiceRecord(const std::string& name, uint16_t* port)
{
	auto record = platform::QueryServiceRecord(name);
	if (!record)
	{
		return std::nullopt;
	}
	if (port)
	{
		*port = record->port;
	}
	return record->target;
}
}
