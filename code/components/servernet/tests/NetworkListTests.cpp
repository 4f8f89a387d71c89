/*
 * Checks how text becomes a list of IP networks and which addresses that list then contains.
 * Several tests compare the printed form, so parsing and printing are checked together. The
 * containment tests parse a list and ask it about addresses made by one shared helper. The last
 * tests cover single addresses, those taken from a peer, and the console argument.
 */
#include "IpNetwork.h"
#include "NetworkListArgument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using net::IpAddress;
using net::IpNetwork;
using net::NetworkList;

// Unreadable text records a failure but does not stop the test: the caller gets a default address,
// and the message shows the text that failed.
IpAddress Address(const char* text)
{
	auto address = IpAddress::Parse(text);
	EXPECT_TRUE(address) << text;
	return address.value_or(IpAddress{});
}

TEST(NetworkList, ReadsBackInTheFormItPrints)
{
	struct Case
	{
		const char* text;
		const char* printed;
	};
	const Case cases[] = {
		{"10.0.0.0/8 127.0.0.0/8", "10.0.0.0/8 127.0.0.0/8"},
		// Host bits are cleared.
		{"10.1.2.3/8", "10.0.0.0/8"},
		// A bare address covers itself only.
		{"1.2.3.4", "1.2.3.4/32"},
		{"fd12:0:0::1", "fd12::1/128"},
		{"FD00::ABCD/8", "fd00::/8"},
		{"::/0", "::/0"},
		// Runs of any blank separate like one space; no blank is printed around.
		{" \t10.0.0.0/8\n\v\f\r  192.168.0.0/16  ", "10.0.0.0/8 192.168.0.0/16"},
		// Unreadable pieces are dropped, the rest kept in order.
		{"10.0.0.0/8 garbage 1.2.3.4", "10.0.0.0/8 1.2.3.4/32"},
		{"1.2.3.4/33 ::1/129 1.2.3.4/8/8 1.2.3.4/ 1.2.3.4/x 1.2.3.4/+8 1.2.3.4/-1 [::1]/128 ::1%lo", ""},
		{"1.2.3.4/008", "1.0.0.0/8"},
		// Duplicates stay.
		{"::1 ::1", "::1/128 ::1/128"},
		{"", ""},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(NetworkList::Parse(c.text).ToString(), c.printed) << c.text;
	}
}

TEST(NetworkList, ListsAreEqualOnlyWithTheSameNetworksInTheSameOrder)
{
	EXPECT_EQ(NetworkList::Parse("10.1.0.0/8 ::1"), NetworkList::Parse("10.0.0.0/8 ::1/128"));
	EXPECT_NE(NetworkList::Parse("10.0.0.0/8 ::1"), NetworkList::Parse("::1 10.0.0.0/8"));
	EXPECT_NE(NetworkList::Parse("10.0.0.0/8"), NetworkList::Parse("10.0.0.0/9"));
	EXPECT_NE(NetworkList::Parse("10.0.0.0/8"), NetworkList::Parse("10.0.0.0/8 10.0.0.0/8"));
}

TEST(NetworkList, ContainsAddressesOfItsNetworksOnly)
{
	NetworkList list = NetworkList::Parse("10.0.0.0/8 127.0.0.0/8 192.168.0.0/16 172.16.0.0/12 fd00::/8");
	for (const char* inside : {"10.20.30.40", "127.0.0.1", "192.168.1.1", "172.31.255.255", "fd12::1"})
	{
		EXPECT_TRUE(list.Contains(Address(inside))) << inside;
	}
	for (const char* outside : {"172.32.0.1", "8.8.8.8", "::1", "fe00::1", "11.0.0.0"})
	{
		EXPECT_FALSE(list.Contains(Address(outside))) << outside;
	}
}

TEST(NetworkList, PrefixesThatEndInsideAByteCompareOnlyTheirBits)
{
	// /12 leaves four bits of the second byte to compare: 16 and 31 both start with 0001, 32 with
	// 0010 and 15 with 0000. /33 compares one bit of the fifth byte, set in 8000 and ffff, clear
	// in 7fff.
	NetworkList list = NetworkList::Parse("172.16.0.0/12 2001:db8:8000::/33");
	EXPECT_TRUE(list.Contains(Address("172.31.0.1")));
	EXPECT_FALSE(list.Contains(Address("172.32.0.1")));
	EXPECT_FALSE(list.Contains(Address("172.15.255.255")));
	EXPECT_TRUE(list.Contains(Address("2001:db8:ffff::1")));
	EXPECT_FALSE(list.Contains(Address("2001:db8:7fff::1")));
}

TEST(NetworkList, EmbeddedIpv4AddressesNeverMatchIpv4Networks)
{
	NetworkList list = NetworkList::Parse("127.0.0.0/8 10.0.0.0/8");
	// Mapped on a dual-stack socket, and 6to4 with the sender's own choice of
	// embedded address: both are IPv6 peers.
	EXPECT_FALSE(list.Contains(Address("::ffff:127.0.0.1")));
	EXPECT_FALSE(list.Contains(Address("2002:7f00:1::1")));
	EXPECT_FALSE(list.Contains(Address("2002:a00:1::1")));
	// Nor the other way round.
	EXPECT_FALSE(NetworkList::Parse("2002::/16").Contains(Address("127.0.0.1")));
	// A zero prefix still matches its own address family only.
	EXPECT_FALSE(NetworkList::Parse("::/0").Contains(Address("127.0.0.1")));
	EXPECT_FALSE(NetworkList::Parse("0.0.0.0/0").Contains(Address("::1")));
}

TEST(NetworkList, AnEmptyListContainsNothingAndAZeroPrefixEverything)
{
	EXPECT_FALSE(NetworkList{}.Contains(Address("127.0.0.1")));
	EXPECT_TRUE(NetworkList::Parse("0.0.0.0/0").Contains(Address("203.0.113.9")));
}

TEST(IpAddress, ReadsBareAddressesOnly)
{
	for (const char* bad : {"127.0.0.1:80", "[::1]", "localhost", "1.2.3", "1.2.3.4.5", "256.1.1.1", " 1.2.3.4", ""})
	{
		EXPECT_FALSE(IpAddress::Parse(bad)) << bad;
	}
	EXPECT_EQ(Address("::ffff:1.2.3.4").ToString(), "::ffff:1.2.3.4");
	EXPECT_EQ(Address("2001:DB8:0:0:1:0:0:1").ToString(), "2001:db8::1:0:0:1");
}

TEST(IpAddress, TakesThePeersAddressWithoutItsPort)
{
	auto v4 = net::PeerAddress::FromString("192.0.2.7:30120", 0, net::PeerAddress::LookupType::NumericOnly);
	auto v6 = net::PeerAddress::FromString("[2001:db8::7]:30120", 0, net::PeerAddress::LookupType::NumericOnly);
	// Stops here if either failed to parse, since both are dereferenced below.
	ASSERT_TRUE(v4 && v6);
	EXPECT_EQ(IpAddress::FromPeer(*v4)->ToString(), "192.0.2.7");
	EXPECT_EQ(IpAddress::FromPeer(*v6)->ToString(), "2001:db8::7");
	EXPECT_FALSE(IpAddress::FromPeer(net::PeerAddress()));
}

TEST(NetworkListArgument, NamesItsTypeAndNeverRefusesText)
{
	EXPECT_EQ(ConsoleTypeName<NetworkList>(), "NetworkList");
	NetworkList list;
	// Parsing succeeds even when a piece is dropped, so the result does not tell a caller that
	// text was ignored.
	EXPECT_TRUE(ConsoleArgumentType<NetworkList>::Parse("garbage 10.1.1.1/8", &list));
	EXPECT_EQ(ConsoleArgumentType<NetworkList>::Unparse(list), "10.0.0.0/8");
}
}
