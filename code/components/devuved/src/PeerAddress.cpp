// Holding, comparing and printing socket addresses. Parsing lives in
// PeerAddressParse.cpp, the DNS SRV query in platform/ServiceRecordQuery.cpp.

#include "PeerAddress.h"

#include "Error.h"

#include <fmt/printf.h>

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace net
{
PeerAddress::PeerAddress()
{
	// An all-zero storage has the family AF_UNSPEC, which the getters treat as no address.
	std::memset(&m_addr, 0, sizeof(m_addr));
}

PeerAddress::PeerAddress(const sockaddr* address, int32_t length)
{
	std::memset(&m_addr, 0, sizeof(m_addr));
	// The sign is tested first, since a negative length cast to size_t would become a huge one.
	if (length < 0 || static_cast<size_t>(length) > sizeof(m_addr))
	{
		ReportAssertionFailure("addrlen <= sizeof(m_addr)", __FILE__, __LINE__);
	}
	std::memcpy(&m_addr, address, static_cast<size_t>(length));
}

PeerAddress::PeerAddress(const PeerAddress& other)
{
	std::memcpy(&m_addr, &other.m_addr, sizeof(m_addr));
}

PeerAddress& PeerAddress::operator=(const PeerAddress& other)
{
	std::memcpy(&m_addr, &other.m_addr, sizeof(m_addr));
	return *this;
}

bool PeerAddress::operator==(const PeerAddress& other) const
{
	// The family lies in the first bytes, so addresses of different families differ within
	// whichever length is used. For IPv4 the 16 bytes include the padding after the host, which
	// has to match as well.
	return std::memcmp(&m_addr, &other.m_addr, static_cast<size_t>(GetSocketAddressLength())) == 0;
}

bool PeerAddress::operator<(const PeerAddress& other) const
{
	return std::memcmp(&m_addr, &other.m_addr, static_cast<size_t>(GetSocketAddressLength())) < 0;
}

int32_t PeerAddress::GetSocketAddressLength() const
{
	switch (m_addr.ss_family)
	{
		case AF_UNSPEC:
			// Only the family field counts here, so two empty addresses are equal whatever follows
			// it.
			return sizeof(sa_family_t);
		case AF_INET:
			return sizeof(sockaddr_in);
		case AF_INET6:
			return sizeof(sockaddr_in6);
		default:
			ReportAssertionFailure("Unknown sockaddr family", __FILE__, __LINE__);
	}
}

int32_t PeerAddress::GetPort() const
{
	switch (m_addr.ss_family)
	{
		case AF_INET:
			return ntohs(reinterpret_cast<const sockaddr_in*>(&m_addr)->sin_port);
		case AF_INET6:
			return ntohs(reinterpret_cast<const sockaddr_in6*>(&m_addr)->sin6_port);
		default:
			return 0;
	}
}

std::string PeerAddress::GetHost() const
{
	char text[256] = {};
	switch (m_addr.ss_family)
	{
		case AF_INET:
			// The size passed is one short of the array, which is zeroed, so the text is
			// terminated in any case.
			inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&m_addr)->sin_addr, text, sizeof(text) - 1);
			return text;
		case AF_INET6:
			inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&m_addr)->sin6_addr, text, sizeof(text) - 1);
			return fmt::sprintf("[%s]", text);
		default:
			return "0.0.0.0";
	}
}

std::string PeerAddress::ToString() const
{
	// The brackets GetHost puts round IPv6 keep the port apart from the host, so FromString can
	// read the result back.
	return fmt::sprintf("%s:%d", GetHost(), GetPort());
}

std::array<uint8_t, 16> PeerAddress::GetHostBytes() const
{
	std::array<uint8_t, 16> bytes{};
	if (m_addr.ss_family == AF_INET)
	{
		std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(&m_addr)->sin_addr, 4);
	}
	else if (m_addr.ss_family == AF_INET6)
	{
		std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(&m_addr)->sin6_addr, 16);
	}
	return bytes;
}

std::array<uint8_t, 16> PeerAddress::GetHostBytesV6() const
{
	std::array<uint8_t, 16> bytes{};
	if (m_addr.ss_family == AF_INET)
	{
		bytes[10] = 0xFF;
		bytes[11] = 0xFF;
		std::memcpy(bytes.data() + 12, &reinterpret_cast<const sockaddr_in*>(&m_addr)->sin_addr, 4);
	}
	else if (m_addr.ss_family == AF_INET6)
	{
		std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(&m_addr)->sin6_addr, 16);
	}
	return bytes;
}
}
