#pragma once

// net::PeerAddress: the one value type for a socket address (IPv4, IPv6 or
// nothing). It is exactly one 128-byte sockaddr_storage; the length of the
// stored address follows from its family, so copies are plain byte copies.

#include "KyExport.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace net
{
class KY_EXPORT PeerAddress
{
public:
	enum class LookupType : uint32_t
	{
		// The host must be a numeric IPv4 or IPv6 address.
		NumericOnly = 0,
		// The host is resolved with the platform's name resolver.
		ResolveName = 1,
		// A DNS SRV record "_kez._udp.<host>" is tried first, then the resolver.
		ResolveService = 2,
	};

	PeerAddress();
	PeerAddress(const sockaddr* address, int32_t length);

	PeerAddress(const PeerAddress& other);
	PeerAddress& operator=(const PeerAddress& other);

	bool operator==(const PeerAddress& other) const;
	bool operator!=(const PeerAddress& other) const { return !(*this == other); }
	// Byte order over the left-hand address's length: for ordered containers
	// only, not numeric order.
	bool operator<(const PeerAddress& other) const;

	int32_t GetAddressFamily() const { return m_addr.ss_family; }
	const sockaddr* GetSocketAddress() const { return reinterpret_cast<const sockaddr*>(&m_addr); }
	int32_t GetSocketAddressLength() const;

	// Host byte order; 0 for a family other than IPv4 or IPv6.
	int32_t GetPort() const;
	// Numeric text; IPv6 in brackets; "0.0.0.0" for any other family.
	std::string GetHost() const;
	// "host:port", e.g. 192.0.2.1:30120 or [2001:db8::1]:30120.
	std::string ToString() const;

	// IPv4 bytes first then 12 zeros; IPv6 as is; zeros otherwise.
	std::array<uint8_t, 16> GetHostBytes() const;
	// IPv4 in IPv4-mapped IPv6 form; IPv6 as is; zeros otherwise.
	std::array<uint8_t, 16> GetHostBytesV6() const;

	static std::optional<PeerAddress> FromString(const std::string& text, int32_t defaultPort = 30120,
	                                             LookupType lookupType = LookupType::ResolveName);
	static std::optional<PeerAddress> FromString(const char* text, int32_t defaultPort = 30120,
	                                             LookupType lookupType = LookupType::ResolveName);

private:
	static std::optional<std::string> LookupServiceRecord(const std::string& name, uint16_t* port);

	sockaddr_storage m_addr;
};

static_assert(sizeof(sockaddr_storage) == 128);
}
