/*
 * Checks how PeerAddress parses, prints, compares and lays out addresses. Nearly all cases use the
 * numeric lookup, so they need no name service and give the same result on any machine; the two
 * resolver tests depend on the platform's getaddrinfo. Printing is checked through ToString on
 * parsed text, so a table row covers the split, the port rules and the brackets together.
 */
#include "PeerAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <map>

using net::PeerAddress;
using Lookup = PeerAddress::LookupType;

namespace
{
// One text and what must come of it; `family` and `printed` are looked at only when `parses` is
// true.
struct ParseCase
{
	const char* text;
	bool parses;
	int family;
	const char* printed;
};

class NumericParsing : public testing::TestWithParam<ParseCase>
{
};

TEST_P(NumericParsing, ParsesAndPrintsWithDefaultPort30120)
{
	const auto& c = GetParam();
	auto address = PeerAddress::FromString(c.text, 30120, Lookup::NumericOnly);
	// An assertion that ends the test, since the address is dereferenced below.
	ASSERT_EQ(address.has_value(), c.parses) << c.text;
	if (c.parses)
	{
		EXPECT_EQ(address->GetAddressFamily(), c.family) << c.text;
		EXPECT_EQ(address->ToString(), c.printed) << c.text;
	}
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumericParsing,
    testing::Values(ParseCase{"192.0.2.1", true, AF_INET, "192.0.2.1:30120"},
                    ParseCase{"192.0.2.1:1234", true, AF_INET, "192.0.2.1:1234"},
                    ParseCase{"[::1]:40120", true, AF_INET6, "[::1]:40120"},
                    ParseCase{"[::1]", true, AF_INET6, "[::1]:30120"},
                    ParseCase{"[2001:db8::1]:30120", true, AF_INET6, "[2001:db8::1]:30120"},
                    // A bare IPv6 address is split at its last colon (host ":"
                    // and port 1), so it needs brackets to parse.
                    ParseCase{"::1", false, 0, ""},
                    ParseCase{"2001:db8::1", false, 0, ""},
                    // A port without digits reads as 0.
                    ParseCase{"10.0.0.1:abc", true, AF_INET, "10.0.0.1:0"},
                    ParseCase{"10.0.0.1:65535", true, AF_INET, "10.0.0.1:65535"},
                    // Names are not resolved in this mode.
                    ParseCase{"localhost", false, 0, ""},
                    ParseCase{"localhost:30120", false, 0, ""},
                    ParseCase{"", false, 0, ""},
                    ParseCase{"256.0.0.1", false, 0, ""},
                    // Ports that do not fit 16 bits do not wrap into another port.
                    ParseCase{"10.0.0.1:65536", false, 0, ""},
                    ParseCase{"10.0.0.1:99999999999999999999", false, 0, ""},
                    ParseCase{"10.0.0.1:-1", false, 0, ""}));

TEST(PeerAddress, EmptyAddressPrintsAsZeroAndHasFamilyLength)
{
	PeerAddress empty;
	EXPECT_EQ(empty.GetAddressFamily(), AF_UNSPEC);
	// The size of the family field alone, as no address follows it.
	EXPECT_EQ(empty.GetSocketAddressLength(), 2);
	EXPECT_EQ(empty.GetPort(), 0);
	EXPECT_EQ(empty.ToString(), "0.0.0.0:0");
	EXPECT_EQ(empty.GetHostBytes(), (std::array<uint8_t, 16>{}));
}

TEST(PeerAddress, HostBytesOfIPv4AndMappedForm)
{
	// The text has no port, so the default of 1 is taken; the host bytes do not include it.
	auto address = PeerAddress::FromString("10.0.0.1", 1, Lookup::NumericOnly);
	ASSERT_TRUE(address);
	EXPECT_EQ(address->GetSocketAddressLength(), sizeof(sockaddr_in));
	EXPECT_EQ(address->GetHostBytes(), (std::array<uint8_t, 16>{10, 0, 0, 1}));
	// The IPv4 host moves from the first four bytes to the last four, behind the FF FF mark.
	EXPECT_EQ(address->GetHostBytesV6(), (std::array<uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 1}));
}

TEST(PeerAddress, HostBytesOfIPv6AreItsOwn)
{
	auto address = PeerAddress::FromString("[2001:db8::1]", 1, Lookup::NumericOnly);
	ASSERT_TRUE(address);
	std::array<uint8_t, 16> expected{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
	EXPECT_EQ(address->GetHostBytes(), expected);
	EXPECT_EQ(address->GetHostBytesV6(), expected);
	EXPECT_EQ(address->GetSocketAddressLength(), sizeof(sockaddr_in6));
}

TEST(PeerAddress, BytesBeyondTheAddressLengthDoNotCountForEquality)
{
	sockaddr_storage a{};
	sockaddr_storage b{};
	auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
	v4->sin_family = AF_INET;
	v4->sin_port = htons(80);
	inet_pton(AF_INET, "192.0.2.7", &v4->sin_addr);
	std::memcpy(&b, &a, sizeof(sockaddr_in));
	// Offset 100 is inside the 128-byte storage but far past the 16 bytes of an IPv4 address.
	reinterpret_cast<uint8_t*>(&b)[100] = 0x55;

	// The full storage size is passed, so the stray byte does get into the right-hand object and
	// only the comparison leaves it out.
	PeerAddress left(reinterpret_cast<sockaddr*>(&a), sizeof(a));
	PeerAddress right(reinterpret_cast<sockaddr*>(&b), sizeof(b));
	EXPECT_EQ(left, right);
	// Neither is less than the other, which is how an ordered container takes two keys as the
	// same.
	EXPECT_FALSE(left < right);
	EXPECT_FALSE(right < left);
}

TEST(PeerAddress, OrdersForMapsByBytes)
{
	std::map<PeerAddress, int> counts;
	for (const char* text : {"10.0.0.1:1", "10.0.0.2:1", "10.0.0.1:1", "[::1]:1"})
	{
		counts[*PeerAddress::FromString(text, 0, Lookup::NumericOnly)]++;
	}
	EXPECT_EQ(counts.size(), 3u);
	EXPECT_EQ(counts[*PeerAddress::FromString("10.0.0.1:1", 0, Lookup::NumericOnly)], 2);
}

TEST(PeerAddress, ResolvesLocalhostThroughTheResolverKeepingThePort)
{
	auto address = PeerAddress::FromString("localhost:4321", 30120, Lookup::ResolveName);
	ASSERT_TRUE(address);
	// localhost has an IPv4 answer, which wins over ::1.
	EXPECT_EQ(address->ToString(), "127.0.0.1:4321");
}

TEST(PeerAddress, UnresolvableNameGivesNothing)
{
	// The top-level name "invalid" is reserved and never registered, so the lookup has to fail.
	EXPECT_FALSE(PeerAddress::FromString("no-such-host.invalid", 30120, Lookup::ResolveName));
}

TEST(PeerAddressDeathTest, UnknownFamilyLengthIsAFailedAssertion)
{
	sockaddr_storage raw{};
	// A real family that the class does not handle. The constructor checks only the length, so the
	// object is made and the failure comes when its address length is asked for.
	raw.ss_family = AF_UNIX;
	PeerAddress address(reinterpret_cast<sockaddr*>(&raw), sizeof(raw));
	// The call runs in a child process, which has to die with this text in its error output.
	EXPECT_DEATH(address.GetSocketAddressLength(), "Unknown sockaddr family");
}
}
