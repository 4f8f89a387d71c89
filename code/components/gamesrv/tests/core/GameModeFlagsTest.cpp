/*
 * Sets process-wide game mode settings and reads them back; each test ends by turning them off or
 * emptying them, as later tests share them.
 */
#include "core/GameModeFlags.h"

#include <gtest/gtest.h>

namespace
{
TEST(GameModeFlags, TandemIsOffUntilACallbackAnswers)
{
	EXPECT_FALSE(ky::IsTandem());
	ky::SetTandemGetCallback([] { return true; });
	EXPECT_TRUE(ky::IsTandem());
	ky::SetTandemGetCallback(nullptr);
	EXPECT_FALSE(ky::IsTandem());
}

TEST(GameModeFlags, BigModeAndLengthHackAreSetTogether)
{
	ky::SetBigModeHack(true, false);
	EXPECT_TRUE(ky::IsBigMode());
	EXPECT_FALSE(ky::IsLengthHack());
	ky::SetBigModeHack(false, false);
	EXPECT_FALSE(ky::IsBigMode());
}

TEST(GameModeFlags, EnforcedBuildNumberIsTheLeadingDecimal)
{
	struct Case
	{
		const char* text;
		int number;
	};
	// Digits count up to the first other character, so 2699abc gives 2699. A leading space or a
	// number too large for int gives 0, while the text is kept as given.
	for (const Case& c : { Case{ "", 0 }, Case{ "1604", 1604 }, Case{ "2699abc", 2699 }, Case{ "abc", 0 }, Case{ "-5", -5 },
			 Case{ "99999999999", 0 }, Case{ " 12", 0 } })
	{
		ky::SetEnforcedGameBuild(c.text);
		EXPECT_EQ(ky::GetEnforcedGameBuild(), c.text);
		EXPECT_EQ(ky::GetEnforcedGameBuildNumber(), c.number) << '"' << c.text << '"';
	}
	ky::SetEnforcedGameBuild("");
}
}
