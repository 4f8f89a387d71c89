// A webstore command's placeholders: what fills them, and the values that
// would let a buyer's name or identifier add a command of its own.

#include "webstore/CommandText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ky
{
namespace
{
using ::testing::HasSubstr;

const PlaceholderValues kPlayer{"12", "Ann Lee", "license:ab"};

TEST(WebstoreCommandText, FillsEveryPlaceholderAndLeavesOtherBracesAlone)
{
	const std::pair<const char*, const char*> cases[] = {
		{"give {id} car", "give 12 car"},
		{"say {name} ({identifier}) bought {id}{id}", "say Ann Lee (license:ab) bought 1212"},
		{"json {\"k\":[1]} {ID} {nam {name}", "json {\"k\":[1]} {ID} {nam Ann Lee"},
		{"plain; second", "plain; second"},
		{"", ""},
	};
	for (const auto& [text, filled] : cases)
	{
		auto result = FillPlaceholders(text, kPlayer);
		ASSERT_TRUE(result) << text << ": " << result.error();
		EXPECT_EQ(*result, filled) << text;
	}
}

TEST(WebstoreCommandText, ValueThatCouldAddACommandRefusesIt)
{
	const std::pair<std::string, const char*> cases[] = {
		{"a;quit", "holds ';', a quote or a line break"},
		{"a\"b", "holds ';', a quote or a line break"},
		{"it's", "holds ';', a quote or a line break"},
		{"a\nquit", "holds ';', a quote or a line break"},
		{"a\rquit", "holds ';', a quote or a line break"},
		{std::string("a\0b", 3), "holds ';', a quote or a line break"},
		{"tab\there", "holds ';', a quote or a line break"},
		{"\x7f", "holds ';', a quote or a line break"},
		// NEL, a C1 control, and the Unicode line and paragraph separators.
		{"a\xc2\x85quit", "holds ';', a quote or a line break"},
		{"a\xc2\x9b", "holds ';', a quote or a line break"},
		{"a\xe2\x80\xa8quit", "holds ';', a quote or a line break"},
		{"a\xe2\x80\xa9quit", "holds ';', a quote or a line break"},
		// A stray continuation byte, a cut sequence, an overlong ';' and a
		// surrogate: each could be read as something else further on.
		{"a\x85", "is not UTF-8 text"},
		{"a\xe2\x80", "is not UTF-8 text"},
		{"a\xc0\xbbquit", "is not UTF-8 text"},
		{"\xed\xa0\x80", "is not UTF-8 text"},
		{"\xf4\x90\x80\x80", "is not UTF-8 text"},
	};
	for (const auto& [bad, reason] : cases)
	{
		PlaceholderValues values = kPlayer;
		values.name = bad;
		auto result = FillPlaceholders("say {name}", values);
		ASSERT_FALSE(result) << bad;
		EXPECT_EQ(result.error(), std::string("the value of {name} ") + reason) << bad;
		// A placeholder the text does not use is not looked at.
		EXPECT_TRUE(FillPlaceholders("say {id}", values)) << bad;
	}
}

TEST(WebstoreCommandText, ValueOfAnyScriptOrSymbolIsFilledIn)
{
	const std::string goodValues[] = {"Zoë", "日本語", "emoji \xf0\x9f\x9a\x97", "\xc2\xa0nbsp",
	                                  "\xe2\x80\xa7" "dot", "\xef\xbf\xbf"};
	for (const std::string& good : goodValues)
	{
		PlaceholderValues values = kPlayer;
		values.name = good;
		EXPECT_EQ(FillPlaceholders("say {name}", values).value_or("refused"), "say " + good);
	}
}

TEST(WebstoreCommandText, TextHoldingANulByteIsRefused)
{
	auto result = FillPlaceholders(std::string_view("say hi\0; quit", 13), kPlayer);
	ASSERT_FALSE(result);
	EXPECT_EQ(result.error(), "its text holds a NUL byte");
}

TEST(WebstoreCommandText, PlaceholderWithoutValueRefusesTheCommand)
{
	PlaceholderValues offline = kPlayer;
	offline.id.reset();
	auto result = FillPlaceholders("kick {id}", offline);
	ASSERT_FALSE(result);
	EXPECT_EQ(result.error(), "{id} has no value: the player is not on the server");
	result = FillPlaceholders("say {name}", PlaceholderValues{});
	ASSERT_FALSE(result);
	EXPECT_EQ(result.error(), "{name} has no value: the command names no player");
	EXPECT_EQ(FillPlaceholders("say hi", PlaceholderValues{}).value_or("?"), "say hi");
}
}
}
