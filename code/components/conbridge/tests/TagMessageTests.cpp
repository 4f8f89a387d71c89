/*
 * Pins the exact bytes the message builders produce and the way incoming chunks are read. Expected
 * messages are spelled out byte by byte from Concat, Zeros and sized string views, so a moved
 * field, a changed length or a different byte order fails a comparison. The later tests cover the
 * receiving side, where short input must give a defined answer.
 */
#include "TagMessages.h"

#include <gtest/gtest.h>

#include <string>

using namespace conbridge;

namespace
{
std::vector<uint8_t> Bytes(std::string_view text)
{
	return {text.begin(), text.end()};
}

// Parts holding a NUL must come as a string_view with an explicit length or as a std::string,
// because a plain literal ends at its first NUL.
std::vector<uint8_t> Concat(std::initializer_list<std::string_view> parts)
{
	std::vector<uint8_t> joined;
	for (std::string_view part : parts)
	{
		joined.insert(joined.end(), part.begin(), part.end());
	}
	return joined;
}

std::string Zeros(size_t count)
{
	return std::string(count, '\0');
}
}

TEST(ChannelHash, IsTheLowerCaseNameHashOverSignedBytesUpToTheFirstNul)
{
	struct Case
	{
		std::string_view name;
		uint32_t hash;
	};
	// The explicit length 8 keeps the NUL and the tail in the input, so the equal hash shows that
	// hashing stops at the NUL.
	const Case cases[] = {
		{"Any", 0xdf3407b5},
		{"any", 0xdf3407b5},
		{"font-renderer", 0xbf977566},
		{"\xe9t\xe9", 0x8c711b75},
		{std::string_view("Any\0tail", 8), 0xdf3407b5},
		{"", 0},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(ChannelHash(c.name), c.hash) << c.name;
	}
}

TEST(TagMessages, AinfCarriesTheCommandLineAfterTheFixedFields)
{
	// The product field is 32 bytes, 7 letters and 25 zeros, and appears twice. The whole message
	// is 0x68 = 104 bytes, counting the NUL after the command line.
	std::string product = "Halvard" + Zeros(25);
	EXPECT_EQ(BuildAinf("srv +x"),
	          Concat({"AINF", std::string_view("\x00\xD3\x00\x00\x00\x68", 6), Zeros(2), "\x1A\x8A\xFF\x0E", Zeros(4),
	                  std::string_view("\x00\x0C\x1F\x32", 4), product, product,
	                  std::string_view("\xFF\x00\x00\x00\x08\x00\x00\x00\x07", 9), std::string_view("srv +x\0", 7)}));
}

TEST(TagMessages, ChanListsRecordsWithTheLittleEndianHashAndCutNames)
{
	const std::string longName(40, 'c');
	auto message = BuildChan({"Any", longName});
	// A 14-byte head, then 58 bytes a record: 4 of hash, 20 fixed, 30 of name and 4 closing. Two
	// records give 130, the 0x82 in the header.
	ASSERT_EQ(message.size(), 14u + 58 * 2);
	EXPECT_EQ(std::vector<uint8_t>(message.begin(), message.begin() + 14),
	          Concat({"CHAN", std::string_view("\x00\xD3\x00\x00\x00\x82\x00\x00\x00\x02", 10)}));
	auto record = [&](int i) { return std::vector<uint8_t>(message.begin() + 14 + 58 * i, message.begin() + 72 + 58 * i); };
	const std::string_view fixed("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x00", 20);
	EXPECT_EQ(record(0), Concat({"\xb5\x07\x34\xdf", fixed, "Any", Zeros(27), std::string_view("\x00\x00\x00\x01", 4)}));
	// The hash is taken over all 40 characters, although the record shows only 29 and a NUL.
	uint32_t hash = ChannelHash(longName);
	std::string littleHash = {static_cast<char>(hash), static_cast<char>(hash >> 8), static_cast<char>(hash >> 16),
	                          static_cast<char>(hash >> 24)};
	EXPECT_EQ(record(1),
	          Concat({littleHash, fixed, std::string(29, 'c'), Zeros(1), std::string_view("\x00\x00\x00\x01", 4)}));
}

TEST(TagMessages, ChanBeforeAnyLineListsTheTwoFirstChannels)
{
	auto message = BuildChan({"Any", "font-renderer"});
	// The name starts 24 bytes into its record, after the hash and the fixed bytes.
	EXPECT_EQ(std::string(message.begin() + 14 + 24, message.begin() + 14 + 27), "Any");
	EXPECT_EQ(std::string(message.begin() + 72 + 24, message.begin() + 72 + 37), "font-renderer");
}

TEST(TagMessages, CvarIsAlways93BytesWithTheNameCutTo63)
{
	EXPECT_EQ(BuildCvar("quit"), Concat({"CVAR", std::string_view("\x00\xD3\x00\x00\x00\x5D", 6), Zeros(2), "quit",
	                                     Zeros(60), Zeros(16), "\x11"}));
	auto cut = BuildCvar(std::string(70, 'n'));
	ASSERT_EQ(cut.size(), 93u);
	// The name field is 64 bytes from offset 12, so 63 characters leave room for the NUL.
	EXPECT_EQ(std::string(cut.begin() + 12, cut.begin() + 76), std::string(63, 'n') + Zeros(1));
}

TEST(TagMessages, PrntCarriesTheChannelHashAndTheTextWithItsNul)
{
	EXPECT_EQ(BuildPrnt("Any", "hi\n"), Concat({"PRNT", std::string_view("\x00\xD3\x00\x00\x00\x2C", 6), Zeros(2),
	                                            "\xb5\x07\x34\xdf", Zeros(24), std::string_view("hi\n\0", 4)}));
}

TEST(TagMatcher, AsksForMoreOnShortInputAndTakesOnlyItsTwoTags)
{
	using enum net::MultiplexPatternMatchResult;
	struct Case
	{
		std::string_view bytes;
		net::MultiplexPatternMatchResult result;
	};
	// Three bytes that begin a known tag are not refused yet; from four bytes on the tag decides,
	// and its case counts.
	const Case cases[] = {
		{"", NeedMoreData}, {"PPC", NeedMoreData}, {"PPCR", Match},  {"CMNDxxxx", Match},
		{"ppcr", NoMatch},  {"GET / HTTP", NoMatch}, {"AINF", NoMatch},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(MatchTag(Bytes(c.bytes)), c.result) << c.bytes;
	}
}

TEST(CommandText, IsTheChunkFromOffset12WithoutItsNul)
{
	// A lone NUL is an empty command, while a chunk that ends at offset 12 holds no command.
	EXPECT_EQ(CommandTextOf(Concat({"CMND", Zeros(8), std::string_view("status\0", 7)})), "status");
	EXPECT_EQ(CommandTextOf(Concat({"CMND", Zeros(8), std::string_view("\0", 1)})), "");
	EXPECT_EQ(CommandTextOf(Concat({"CMND", Zeros(8)})), std::nullopt);
	EXPECT_EQ(CommandTextOf(Bytes("CMND")), std::nullopt);
	EXPECT_EQ(TagOf(Bytes("PP")), Tag::Other);
}
