// What a player's name may hold, and how a status player line shows it.

#include "clients/PlayerNames.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace std::string_literals;

TEST(PlayerNames, ControlCharactersAreFoundAnywhere)
{
	struct Case
	{
		std::string name;
		bool control;
	};
	const Case cases[] = {
	    {"ann", false},
	    {"", false},
	    {"a\" 5 \"b\\c", false},
	    {"caf\u00e9 \u20ac \U0001F600", false},
	    // U+00A0, the first character after the C1 range.
	    {"no\u00a0break", false},
	    {"line\nfeed", true},
	    {"nul\0byte"s, true},
	    {"\rfirst", true},
	    {"last\t", true},
	    {"del\x7f", true},
	    {"c1\u0085", true},
	    {"c1\u009f", true},
	    // A lone lead byte at the end is no C1 character.
	    {"cut\xC2", false},
    };
	for (const auto& row : cases)
	{
		EXPECT_EQ(ky::HasControlCharacters(row.name), row.control) << row.name;
	}
}

TEST(PlayerNames, AStatusLineNameHoldsNoLineBreakAndNoDoubleQuote)
{
	struct Case
	{
		std::string name;
		std::string shown;
	};
	const Case cases[] = {
	    {"ann", "ann"},
	    {"caf\u00e9", "caf\u00e9"},
	    {"a\" 5 \"b\\c", "a' 5 'b\\c"},
	    {"evil\n0 0 \"fake\"\n", "evil?0 0 'fake'?"},
	    {"nul\0byte"s, "nul?byte"},
	    {"c1\u0085x", "c1?x"},
	    {"del\x7f", "del?"},
    };
	for (const auto& row : cases)
	{
		EXPECT_EQ(ky::StatusLineName(row.name), row.shown) << row.name;
	}
}
}
