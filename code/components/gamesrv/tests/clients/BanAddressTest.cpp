// Addresses and ranges in bans: which players a held identifier takes in,
// and which address identifiers an operator's ban is refused for.

#include "clients/BanAddress.h"
#include "clients/BanList.h"

#include "GamesrvTestSupport.h"

#include <gtest/gtest.h>

namespace ky
{
namespace
{
// Each row asks whether a ban on `held` takes in a player known as `player`; the two sides are not
// interchangeable, as a range covers an address in it.
TEST(BanAddresses, ARangeTakesInEveryAddressInItAndNoOther)
{
	struct Case
	{
		const char* held;
		const char* player;
		bool covered;
	};
	const Case cases[] = {
	    {"ip:192.0.2.0/24", "ip:192.0.2.0", true},
	    {"ip:192.0.2.0/24", "ip:192.0.2.255", true},
	    {"ip:192.0.2.0/24", "ip:192.0.3.0", false},
	    {"ip:192.0.2.0/24", "ip:192.0.1.255", false},
	    {"ip:10.0.0.0/8", "ip:10.255.1.2", true},
	    {"ip:0.0.0.0/0", "ip:203.0.113.9", true},
	    {"ip:0.0.0.0/0", "ip:[2001:db8::1]", false},
	    {"ip:192.0.2.7", "ip:192.0.2.7", true},
	    {"ip:192.0.2.7/32", "ip:192.0.2.7", true},
	    {"ip:192.0.2.7", "ip:192.0.2.70", false},
	    // IPv6, with or without the brackets a player's identifier has.
	    {"ip:2001:db8::/32", "ip:[2001:db8:ffff::1]", true},
	    {"ip:[2001:db8::]/32", "ip:[2001:db9::1]", false},
	    {"ip:2001:DB8::1", "ip:[2001:db8:0:0::1]", true},
	    {"ip:2001:db8::/127", "ip:[2001:db8::1]", true},
	    {"ip:2001:db8::/128", "ip:[2001:db8::1]", false},
	    // A dual-stack socket's IPv4 player meets the IPv4 bans.
	    {"ip:192.0.2.0/24", "ip:[::ffff:192.0.2.9]", true},
	    {"ip:[::ffff:192.0.2.9]", "ip:192.0.2.9", true},
	    {"ip:::ffff:192.0.2.0/120", "ip:192.0.2.200", true},
	    // Other identifiers are one text, letter case aside.
	    {"license:abc", "LICENSE:ABC", true},
	    {"license:abc", "license:abcd", false},
	    {"ip:banana", "IP:BANANA", true},
	    {"ip:192.0.2.0/24", "license:192.0.2.1", false},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(BanCovers(c.held, c.player), c.covered) << c.held << " / " << c.player;
	}
}

TEST(BanAddresses, AMistypedAddressSaysWhatIsWrong)
{
	struct Case
	{
		const char* identifier;
		const char* problem;
	};
	const Case cases[] = {
	    {"ip:192.0.2.", "192.0.2. is not an IPv4 or IPv6 address"},
	    {"ip:banana", "banana is not an IPv4 or IPv6 address"},
	    {"ip:192.0.2.0/33", "/33 is not a prefix length from 0 to 32"},
	    {"ip:192.0.2.0/-1", "/-1 is not a prefix length from 0 to 32"},
	    {"ip:192.0.2.0/", "/ is not a prefix length from 0 to 32"},
	    {"ip:2001:db8::/129", "/129 is not a prefix length from 0 to 128"},
	    {"ip:192.0.2.1/24", "it has bits set past its first 24: the range is ip:192.0.2.0/24"},
	    {"ip:2001:db8::1/32", "it has bits set past its first 32: the range is ip:2001:db8::/32"},
	    {"ip:fe80::1%eth0", "fe80::1%eth0 is not an IPv4 or IPv6 address"},
	};
	for (const Case& c : cases)
	{
		std::string problem;
		EXPECT_FALSE(ParseBanAddress(c.identifier, &problem)) << c.identifier;
		EXPECT_EQ(problem, c.problem) << c.identifier;
	}
	// An identifier of another kind also returns nothing, but with the problem emptied. A caller
	// tells "not an address" from "a mistyped address" by that text, so it must not keep what was
	// in it before.
	std::string problem = "untouched";
	EXPECT_FALSE(ParseBanAddress("license:abc", &problem));
	EXPECT_EQ(problem, "");
}

TEST(BanAddresses, EverySpellingOfOneRangeHasOneKey)
{
	EXPECT_EQ(BanKey("IP:192.0.2.0/24"), "ip:192.0.2.0/24");
	EXPECT_EQ(BanKey("ip:[2001:DB8:0::]/32"), "ip:2001:db8::/32");
	EXPECT_EQ(BanKey("ip:::ffff:192.0.2.1"), "ip:192.0.2.1/32");
	EXPECT_EQ(BanKey("License:ABC"), "license:abc");
}

class BanRanges : public ::testing::Test
{
protected:
	// `until` stays unset, so the ban does not end, and the number is left for the list to give:
	// 1, 2 and so on in the order of adding.
	Ban Make(std::string identifier)
	{
		Ban ban;
		ban.identifiers = {std::move(identifier)};
		ban.reason = "r";
		ban.since = 1700000000;
		return ban;
	}

	test::ScratchFolder scratch;
	// Declared after `scratch`, whose path it needs while it is constructed; it is also destroyed
	// before the folder is removed.
	BanList list{(scratch.Path() / "bans.json").string()};
};

TEST_F(BanRanges, AJoiningPlayerMeetsTheLowestNumberedBanThatTakesItIn)
{
	list.Load();
	list.Add(Make("ip:192.0.2.0/24"));
	list.Add(Make("ip:192.0.2.9"));
	list.Add(Make("ip:2001:db8::/48"));
	list.Add(Make("ip:0.0.0.0/1"));

	// Bans 1 and 2 both take this player in. The lower number decides, not the closer match.
	auto ban = list.FindFor({"ip:192.0.2.9"}, 1700000000);
	ASSERT_TRUE(ban);
	EXPECT_EQ(ban->id, 1u);
	// The /48 fixes the first three groups, 2001:db8:0. This address differs in the fourth and is
	// covered; the next one differs in the third and is not.
	EXPECT_EQ(list.FindFor({"ip:[2001:db8:0:1::5]"}, 1700000000)->id, 3u);
	EXPECT_FALSE(list.FindFor({"ip:[2001:db8:1::5]"}, 1700000000));
	EXPECT_EQ(list.FindFor({"ip:127.0.0.1"}, 1700000000)->id, 4u);
	EXPECT_FALSE(list.FindFor({"ip:198.51.100.1"}, 1700000000));
}

TEST_F(BanRanges, UnbanOfAnAddressLiftsItsOwnBanNotTheRangeItIsIn)
{
	list.Load();
	list.Add(Make("ip:192.0.2.0/24"));
	list.Add(Make("ip:192.0.2.9"));

	// Lifting goes by the key and not by what a ban covers, so ban 1 stays and still meets the
	// same player afterwards.
	auto lifted = list.RemoveHolding("ip:192.0.2.9", 1700000000);
	ASSERT_EQ(lifted.bans.size(), 1u);
	EXPECT_EQ(lifted.bans[0].id, 2u);
	EXPECT_EQ(list.FindFor({"ip:192.0.2.9"}, 1700000000)->id, 1u);

	lifted = list.RemoveHolding("IP:192.0.2.0/24", 1700000000);
	ASSERT_EQ(lifted.bans.size(), 1u);
	EXPECT_FALSE(list.FindFor({"ip:192.0.2.9"}, 1700000000));
}
}
}
