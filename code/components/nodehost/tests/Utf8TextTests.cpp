#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct TextCase
{
	std::string bytes;
	bool wellFormed;
};

TEST(Utf8Text, TellsTextFromBytesJavaScriptWouldReplace)
{
	using namespace std::string_literals;
	const TextCase cases[] = {
		{"", true},
		{"plain ascii", true},
		{"\0\1\2 nul and controls"s, true},
		{"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
		{"\xED\x9F\xBF", true},         // U+D7FF, just below the surrogates
		{"\xEE\x80\x80", true},         // U+E000, just above them
		{"\xF4\x8F\xBF\xBF", true},     // U+10FFFF, the last code point
		{"\0\1\2binary\xFF"s, false},
		{"\x80", false},                // a continuation byte alone
		{"\xC0\xAF", false},            // overlong "/"
		{"\xC1\xBF", false},            // overlong
		{"\xE0\x9F\xBF", false},        // overlong three-byte form
		{"\xF0\x8F\xBF\xBF", false},    // overlong four-byte form
		{"\xED\xA0\x80", false},        // a surrogate
		{"\xF4\x90\x80\x80", false},    // above U+10FFFF
		{"\xF5\x80\x80\x80", false},
		{"\xC3", false},                // cut off at the end
		{"\xE2\x82", false},
		{"\xE2\x82x", false},           // a continuation replaced by text
		{"\xF0\x9F\x98", false},
	};
	for (const auto& entry : cases)
	{
		EXPECT_EQ(ky::IsWellFormedUtf8(entry.bytes), entry.wellFormed) << testing::PrintToString(entry.bytes);
	}
}
}
