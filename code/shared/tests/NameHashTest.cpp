#include "NameHash.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using ky::HashName;
using ky::NameCase;

// Usable where a message type must be a constant.
static_assert(HashName("msgConVars", NameCase::AsWritten) == 0x6ACBD583u);

struct NameCaseValues
{
	std::string name;
	uint32_t asWritten;
	uint32_t foldAscii;
};

// Each value is what the peers compute for the name: the game's clients for
// message types and folded names, the native tables, the console tag channel
// and the Lua dialects' `name` literals.
TEST(NameHash, GivesThePeersValuesInBothCases)
{
	const NameCaseValues cases[] = {
		{"", 0, 0},
		{"a", 0xCA2E9442, 0xCA2E9442},
		{"abc", 0xED131F5B, 0xED131F5B},
		{"ABC", 0xBF6856E1, 0xED131F5B},
		{"get_game_timer", 0xA4EA0691, 0xA4EA0691},
		{"GET_GAME_TIMER", 0x9D555D9E, 0xA4EA0691},
		{"msgConVars", 0x6ACBD583, 0x4820017F},
		{"msgPackedClones", 0x81E1C835, 0xABF966FD},
		{"netClones", 0xAB7FD26E, 0x8DB2DC65},
		{"NetClones", 0x53A4008D, 0x8DB2DC65},
		// The last ASCII byte and the first and last bytes above it: widened
		// as unsigned, 0x80 would give 0x277FCEDB, 0xE9 0x7D4B7A55 and 0xFF
		// 0xC7B20F1D.
		{"\x7F", 0xEAF3D5C4, 0xEAF3D5C4},
		{"\x80", 0xC31D4E27, 0xC31D4E27},
		{"\xE9", 0x409848FF, 0x409848FF},
		{"\xFF", 0xAE65A494, 0xAE65A494},
		// 0xC9 is an upper-case letter in Latin-1 but no ASCII letter: it is
		// never folded.
		{"\xC9", 0x08E2D98D, 0x08E2D98D},
		// "Café" and "CAFÉ" in UTF-8: only the ASCII letters fold, so the two
		// stay apart.
		{"Caf\xC3\xA9", 0xB26A5357, 0xD99C709E},
		{"CAF\xC3\x89", 0x3211938B, 0x18E3EF34},
		// A NUL is one more byte; callers that take C strings cut there.
		{std::string("ky\0x", 4), 0xFC594419, 0xFC594419},
	};
	for (const auto& entry : cases)
	{
		SCOPED_TRACE(testing::PrintToString(entry.name));
		EXPECT_EQ(HashName(entry.name, NameCase::AsWritten), entry.asWritten);
		EXPECT_EQ(HashName(entry.name, NameCase::FoldAscii), entry.foldAscii);
	}
}

TEST(NameHash, FoldsExactlyTheAsciiCapitals)
{
	for (int byte = 0; byte < 256; ++byte)
	{
		std::string name(1, static_cast<char>(byte));
		bool capital = byte >= 'A' && byte <= 'Z';
		std::string folded = capital ? std::string(1, static_cast<char>(byte + 0x20)) : name;
		EXPECT_EQ(HashName(name, NameCase::FoldAscii), HashName(folded, NameCase::AsWritten)) << "byte " << byte;
	}
}
}
