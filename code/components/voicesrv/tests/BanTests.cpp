// The ban list and how a ban matches.

#include "VoiceTestSupport.h"

#include <chrono>
#include <thread>

namespace ky
{
namespace
{
class Bans : public VoiceTest
{
};

// A kick ban is built from the client's record: its address in the 16-byte mapped form, and its
// name.
TEST_F(Bans, KickBanOfAnIpv4ClientIsListedMapped)
{
	auto stream = Join("v4", {}, "192.0.2.7:4000");
	Server().Bans().KickBan(ClientOf("v4"), "why");
	auto* message = Server().Bans().BuildListMessage();
	const auto& list = PayloadOf<MumbleProto::BanList>(message);
	ASSERT_EQ(list.bans_size(), 1);
	const auto& entry = list.bans(0);
	EXPECT_EQ(entry.address(), std::string("\0\0\0\0\0\0\0\0\0\0\xff\xff\xc0\x00\x02\x07", 16));
	EXPECT_EQ(entry.mask(), 128u);
	EXPECT_FALSE(entry.has_duration());
	EXPECT_EQ(entry.name(), "v4");
	EXPECT_EQ(entry.hash(), std::string(40, '0'));
	// The time itself varies, so only its shape is checked: YYYY-MM-DDThh:mm:ssZ has 20
	// characters.
	EXPECT_EQ(entry.start().size(), 20u);
	EXPECT_EQ(entry.start().back(), 'Z');
	ReleaseMessage(message);
}

TEST_F(Bans, ListWrittenBackKeepsItsEntries)
{
	auto* incoming = CreateBanListMessage();
	std::array<uint8_t, 16> v6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42};
	std::array<uint8_t, 16> v4 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 198, 51, 100, 0};
	AddBanListEntry(incoming, v6, 64, "six", "", "r6", "", 0);
	AddBanListEntry(incoming, v4, 120, "four", "", "r4", "", 3600);
	Server().Bans().Replace(incoming, 2);
	// Released before the list is read, so the kept entries must not depend on the message.
	ReleaseMessage(incoming);

	ASSERT_EQ(Server().Bans().List().size(), 2u);
	// The IPv4 entry came in with 120 and is kept as 32, the cap for its family. The list sends it
	// back as 128, which is 32 plus the 96 bits of the mapped prefix.
	EXPECT_EQ(Server().Bans().List().back().mask, 32);
	auto* outgoing = Server().Bans().BuildListMessage();
	auto six = ReadBanListEntry(outgoing, 0);
	auto four = ReadBanListEntry(outgoing, 1);
	EXPECT_EQ(six.address, v6);
	EXPECT_EQ(six.mask, 64u);
	EXPECT_EQ(six.reason, "r6");
	EXPECT_EQ(four.address, v4);
	EXPECT_EQ(four.mask, 128u);
	EXPECT_EQ(four.duration, 3600u);
	ReleaseMessage(outgoing);

	// Replace drops the former entries, so a list of none lifts both bans.
	auto* none = CreateBanListMessage();
	Server().Bans().Replace(none, 0);
	ReleaseMessage(none);
	auto* empty = Server().Bans().BuildListMessage();
	EXPECT_EQ(PayloadOf<MumbleProto::BanList>(empty).bans_size(), 0);
	ReleaseMessage(empty);
}

TEST_F(Bans, BanWithoutHashMatchesItsAddressRange)
{
	auto* incoming = CreateBanListMessage();
	std::array<uint8_t, 16> range = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 1, 0, 0};
	std::array<uint8_t, 16> host = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 198, 51, 100, 0};
	std::array<uint8_t, 16> v6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	AddBanListEntry(incoming, range, 16, "", "", "", "", 0);
	// An IPv4 mask is capped at 32 bits: this one bans the one host.
	AddBanListEntry(incoming, host, 120, "", "", "", "", 0);
	AddBanListEntry(incoming, v6, 32, "", "", "", "", 0);
	Server().Bans().Replace(incoming, 3);
	ReleaseMessage(incoming);
	struct Case
	{
		const char* address;
		bool banned;
	};
	const Case cases[] = {
		{"10.1.200.3:1", true},      {"10.2.0.0:1", false},     {"198.51.100.0:1", true},
		{"198.51.100.1:1", false},   {"[2001:db8::9]:1", true}, {"[2001:db9::]:1", false},
		{"127.0.0.1:1", false},
	};
	for (const auto& c : cases)
	{
		auto stream = Connect(c.address);
		// A new connection goes to the end of the client list, so back() is the one just made.
		EXPECT_EQ(Server().Bans().IsBanned(Server().Clients().List().back()), c.banned) << c.address;
		stream->Close();
	}
}

TEST_F(Bans, IdentityHashDecidesWhenSet)
{
	auto stream = Join("hashed", {}, "127.0.0.5:1");
	auto* client = ClientOf("hashed");
	// Set before the ban, which takes the hash from the client; a ban without one would match by
	// address instead.
	client->hash[0] = 1;
	Server().Bans().KickBan(client, "");
	auto sameHost = Connect("127.0.0.5:2");
	// Same host but another hash, so the ban does not apply until the hash is made equal below.
	EXPECT_FALSE(Server().Bans().IsBanned(Server().Clients().List().back()));
	Server().Clients().List().back()->hash[0] = 1;
	EXPECT_TRUE(Server().Bans().IsBanned(Server().Clients().List().back()));
}

TEST(BanPrefix, ComparesTheLeadingBits)
{
	std::array<uint8_t, 16> a{};
	std::array<uint8_t, 16> b{};
	// The addresses now differ in their 16th bit only. A mask of 15 compares byte 0 and seven bits
	// of byte 1 and still matches; 16 reaches the difference. 500 exceeds the 128 bits there are
	// and gives the same answer as 128.
	b[1] = 0x01;
	struct Case
	{
		int32_t mask;
		bool matches;
	};
	const Case cases[] = {{0, true}, {8, true}, {15, true}, {16, false}, {128, false}, {500, false}};
	for (const auto& c : cases)
	{
		EXPECT_EQ(HostMatchesPrefix(a, b, c.mask), c.matches) << c.mask;
	}
}

TEST_F(Bans, TimedBanIsPrunedWhenItsTimeIsUp)
{
	auto* incoming = CreateBanListMessage();
	std::array<uint8_t, 16> address{};
	// One second for this ban; the 0 in the next one means it has no end.
	AddBanListEntry(incoming, address, 128, "", "", "", "", 1);
	AddBanListEntry(incoming, address, 128, "", "", "", "", 0);
	Server().Bans().Replace(incoming, 2);
	ReleaseMessage(incoming);
	// The deadline turns a ban that is never pruned into a failed check instead of an endless
	// loop.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (Server().Bans().List().size() == 2 && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		Server().Bans().PruneExpired();
	}
	ASSERT_EQ(Server().Bans().List().size(), 1u);
	EXPECT_EQ(Server().Bans().List().front().duration, 0u);
}
}
}
