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
	const std::string badValues[] = {"a;quit", "a\"b", "it's", "a\nquit", "a\rquit", std::string("a\0b", 3),
	                                 "tab\there", "\x7f"};
	for (const std::string& bad : badValues)
	{
		PlaceholderValues values = kPlayer;
		values.name = bad;
		auto result = FillPlaceholders("say {name}", values);
		ASSERT_FALSE(result) << bad;
		EXPECT_THAT(result.error(), HasSubstr("the value of {name} holds ';', a quote or a line break"));
		// A placeholder the text does not use is not looked at.
		EXPECT_TRUE(FillPlaceholders("say {id}", values)) << bad;
	}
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
