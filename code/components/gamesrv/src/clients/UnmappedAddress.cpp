/*
 * Rewrites an IPv4-mapped IPv6 address as plain IPv4 with the same port; others come back
 * unchanged.
 */
#include "clients/UnmappedAddress.h"

#include <cstring>

#include <netinet/in.h>

namespace ky
{
net::PeerAddress Unmapped(const net::PeerAddress& address)
{
	if (address.GetAddressFamily() != AF_INET6)
	{
		return address;
	}
	const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address.GetSocketAddress());
	if (!IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
	{
		return address;
	}
	sockaddr_in v4{};
	v4.sin_family = AF_INET;
	v4.sin_port = v6->sin6_port;
	// The IPv4 address is the last 4 of the 16 bytes, already in network order.
	std::memcpy(&v4.sin_addr, v6->sin6_addr.s6_addr + 12, sizeof(v4.sin_addr));
	return net::PeerAddress(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4));
}
}
