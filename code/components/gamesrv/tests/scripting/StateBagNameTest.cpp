/*
 * Runs StateBagNumber over a table of names and kinds and compares each result with the expected
 * number, an empty optional meaning that the name gives none.
 */
#include "scripting/StateBagName.h"

#include <gtest/gtest.h>

namespace ky
{
namespace
{
TEST(StateBagName, OnlyTheKindAColonAndDecimalDigitsNameANumber)
{
	struct Case
	{
		const char* name;
		const char* kind;
		std::optional<uint32_t> number;
	};
	// 4294967295 is the largest uint32_t, and one more gives no number instead of wrapping to 0.
	// Leading zeros are allowed, so "007" is 7, and the kind is matched with its case.
	const Case cases[] = {
	    {"player:5", "player", 5},
	    {"player:0", "player", 0},
	    {"entity:65535", "entity", 65535},
	    {"entity:4294967295", "entity", 4294967295u},
	    {"player:007", "player", 7},
	    {"entity:5", "player", std::nullopt},
	    {"player5", "player", std::nullopt},
	    {"players:5", "player", std::nullopt},
	    {"player:", "player", std::nullopt},
	    {"player", "player", std::nullopt},
	    {"", "player", std::nullopt},
	    {"player:-1", "player", std::nullopt},
	    {"player:+1", "player", std::nullopt},
	    {"player: 1", "player", std::nullopt},
	    {"player:1 ", "player", std::nullopt},
	    {"entity:12abc", "entity", std::nullopt},
	    {"entity:4294967296", "entity", std::nullopt},
	    {"Player:5", "player", std::nullopt},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(StateBagNumber(c.name, c.kind), c.number) << c.name << " as " << c.kind;
	}
}
}
}
