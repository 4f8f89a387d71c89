/*
 * Feeds a table of socket addresses through Unmapped and checks what comes back. V4 and V6 build
 * the peer addresses from text by way of the system's socket structures, and one loop compares
 * family, printed text and port for every row. Rows not expected to come out as IPv4 must also
 * equal their input.
 */
#include "clients/UnmappedAddress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace ky
{
namespace
{
// The port is given in host order. A host that does not parse fails the test without stopping it,
// and the row goes on with an all-zero address.
net::PeerAddress V6(const char* host, uint16_t port, uint32_t scope = 0)
{
	sockaddr_in6 address{};
	address.sin6_family = AF_INET6;
	address.sin6_port = htons(port);
	address.sin6_scope_id = scope;
	EXPECT_EQ(inet_pton(AF_INET6, host, &address.sin6_addr), 1) << host;
	return net::PeerAddress(reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

net::PeerAddress V4(const char* host, uint16_t port)
{
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(port);
	EXPECT_EQ(inet_pton(AF_INET, host, &address.sin_addr), 1) << host;
	return net::PeerAddress(reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

TEST(UnmappedAddress, AMappedPeerBecomesItsIpv4AddressAndEveryOtherStaysAsItIs)
{
	struct Case
	{
		const char* what;
		net::PeerAddress address;
		int family;
		// Leaves the scope out: the row with scope 2 expects plain [fe80::1]:30120, so only the
		// equality check in the loop can notice a lost scope.
		std::string text;
	};
	// A mapping has ffff in the sixth 16-bit group. In ::ffff:0:c000:201 it stands in the fifth,
	// so that row stays IPv6 although c000:201 spells 192.0.2.1.
	const Case cases[] = {
	    {"IPv4", V4("192.0.2.1", 30120), AF_INET, "192.0.2.1:30120"},
	    {"IPv4 without a port", V4("192.0.2.1", 0), AF_INET, "192.0.2.1:0"},
	    {"IPv4-mapped", V6("::ffff:192.0.2.1", 30120), AF_INET, "192.0.2.1:30120"},
	    {"IPv4-mapped without a port", V6("::ffff:203.0.113.9", 0), AF_INET, "203.0.113.9:0"},
	    {"IPv4-mapped loopback", V6("::ffff:127.0.0.1", 1), AF_INET, "127.0.0.1:1"},
	    {"IPv4-mapped, the highest address and port", V6("::ffff:255.255.255.255", 65535), AF_INET,
	     "255.255.255.255:65535"},
	    {"IPv6", V6("2001:db8::1", 30120), AF_INET6, "[2001:db8::1]:30120"},
	    {"IPv6 without a port", V6("2001:db8::1", 0), AF_INET6, "[2001:db8::1]:0"},
	    {"IPv6 loopback", V6("::1", 30120), AF_INET6, "[::1]:30120"},
	    {"IPv6 scoped", V6("fe80::1", 30120, 2), AF_INET6, "[fe80::1]:30120"},
	    {"IPv4-compatible, which is no mapping", V6("::192.0.2.1", 30120), AF_INET6, "[::192.0.2.1]:30120"},
	    {"::ffff:0:0:0/96 is no mapping", V6("::ffff:0:c000:201", 30120), AF_INET6, "[::ffff:0:c000:201]:30120"},
	    {"nothing", net::PeerAddress(), AF_UNSPEC, "0.0.0.0:0"},
	};
	for (const Case& c : cases)
	{
		net::PeerAddress unmapped = Unmapped(c.address);
		EXPECT_EQ(unmapped.GetAddressFamily(), c.family) << c.what;
		EXPECT_EQ(unmapped.ToString(), c.text) << c.what;
		EXPECT_EQ(unmapped.GetPort(), c.address.GetPort()) << c.what;
		if (c.family != AF_INET)
		{
			// Left alone means left whole: the scope and flow label too.
			EXPECT_TRUE(unmapped == c.address) << c.what;
		}
	}
}
}
}
