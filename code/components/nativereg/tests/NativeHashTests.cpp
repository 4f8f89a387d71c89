#include "NativeHash.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct HashCase
{
	std::string name;
	uint64_t hash;
};

TEST(NativeHash, MatchesReferenceValues)
{
	const HashCase cases[] = {
		{"GET_GAME_TIMER", 0xA4EA0691},
		{"get_game_timer", 0xA4EA0691},
		{"Get_Game_TIMER", 0xA4EA0691},
		{"DUPLICATE_FUNCTION_REFERENCE", 0xF4E2079D},
		{"DELETE_FUNCTION_REFERENCE", 0x1E86F206},
		{"a", 0xCA2E9442},
		{"", 0},
		// Bytes of 0x80 and above are widened as signed values; unsigned
		// widening would give 0x7D4B7A55.
		{"\xE9", 0x409848FF},
		// The name ends at its first NUL.
		{std::string("AB\0C", 4), ky::HashNativeName("ab")},
	};
	for (const auto& entry : cases)
	{
		EXPECT_EQ(ky::HashNativeName(entry.name), entry.hash) << "name of " << entry.name.size() << " bytes";
	}
}

TEST(NativeHash, NeverSetsTheUpperHalf)
{
	EXPECT_EQ(ky::HashNativeName("\xFF\xFE\xFD\x80 any name") >> 32, 0u);
}

static_assert(ky::HashNativeName("GET_GAME_TIMER") == 0xA4EA0691, "usable at compile time");
}
