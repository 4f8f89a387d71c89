/*
 * Checks HexDigitValue at both ends of the three digit ranges, and that other characters give no
 * value rather than 0.
 */
#include "HexDigit.h"

#include <gtest/gtest.h>

namespace
{
using ky::HexDigitValue;

// Compiles only while the function stays usable in constant expressions.
static_assert(HexDigitValue('f') == 15);

TEST(HexDigit, ReadsDigitsOfEitherCaseAndNothingElse)
{
	struct DigitCase
	{
		char ch;
		std::optional<uint8_t> value;
	};
	const DigitCase cases[] = {
		{'0', 0},
		{'9', 9},
		{'a', 10},
		{'f', 15},
		{'A', 10},
		{'F', 15},
		// The neighbours of each range.
		{'/', std::nullopt},
		{':', std::nullopt},
		{'`', std::nullopt},
		{'g', std::nullopt},
		{'@', std::nullopt},
		{'G', std::nullopt},
		{'x', std::nullopt},
		{' ', std::nullopt},
		{'\0', std::nullopt},
		// Bytes whose low seven bits would be a digit.
		{static_cast<char>(0xB0), std::nullopt},
		{static_cast<char>(0xE1), std::nullopt},
		{static_cast<char>(0xC1), std::nullopt},
	};
	for (const auto& entry : cases)
	{
		// Through unsigned char, 0xB0 prints as 176 even where char is signed.
		EXPECT_EQ(HexDigitValue(entry.ch), entry.value) << "character " << int(static_cast<unsigned char>(entry.ch));
	}
}
}
