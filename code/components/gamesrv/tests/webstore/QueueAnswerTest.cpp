// The webstore's queue answer: what is read from it, what makes it
// malformed (with the reason an operator reads), and the report's body.

#include "webstore/QueueAnswer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ky
{
namespace
{
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The answer, or the reason it is refused.
struct Parsed
{
	std::optional<QueueAnswer> answer;
	std::string error;

	explicit operator bool() const { return answer.has_value(); }
	const QueueAnswer* operator->() const { return &*answer; }
};

Parsed Parse(std::string_view body)
{
	Parsed parsed;
	parsed.answer = ParseQueueAnswer(body, &parsed.error);
	return parsed;
}

TEST(WebstoreQueueAnswer, ReadsEveryFieldAndDefaultsTheOptionalOnes)
{
	auto answer = Parse(R"({"next_check": 120, "commands": [
		{"id": 7, "command": "give {id} car", "player": {"identifier": "license:ab", "name": "Ann"},
		 "online_only": true, "delay_seconds": 1.5},
		{"id": -3, "command": "say thanks", "player": null},
		{"id": 9223372036854775807, "command": "x"}]})");
	ASSERT_TRUE(answer) << answer.error;
	EXPECT_EQ(answer->nextCheckMs, 120000);
	ASSERT_EQ(answer->commands.size(), 3u);
	const auto& first = answer->commands[0];
	EXPECT_EQ(first.id, 7);
	EXPECT_EQ(first.text, "give {id} car");
	ASSERT_TRUE(first.player);
	EXPECT_EQ(first.player->identifier, "license:ab");
	EXPECT_EQ(first.player->name, "Ann");
	EXPECT_TRUE(first.onlineOnly);
	EXPECT_EQ(first.delayMs, 1500);
	const auto& second = answer->commands[1];
	EXPECT_EQ(second.id, -3);
	EXPECT_FALSE(second.player);
	EXPECT_FALSE(second.onlineOnly);
	EXPECT_EQ(second.delayMs, 0);
	EXPECT_EQ(answer->commands[2].id, 9223372036854775807);
}

TEST(WebstoreQueueAnswer, NextCheckIsKeptWithinTenSecondsAndAnHour)
{
	const std::pair<const char*, int64_t> cases[] = {
		{R"({"commands": []})", 60000},
		{R"({"next_check": 1, "commands": []})", 10000},
		{R"({"next_check": -5, "commands": []})", 10000},
		{R"({"next_check": 86400, "commands": []})", 3600000},
		{R"({"next_check": 12.5, "commands": []})", 12500},
	};
	for (const auto& [body, expected] : cases)
	{
		auto answer = Parse(body);
		ASSERT_TRUE(answer) << body;
		EXPECT_EQ(answer->nextCheckMs, expected) << body;
	}
}

TEST(WebstoreQueueAnswer, MalformedAnswersNameTheirFault)
{
	const std::pair<std::string, std::string> cases[] = {
		{"", "not JSON"},
		{R"({"commands": [)", "not JSON (error at byte 15)"},
		{"\"\xff\"", "not JSON"},
		{"[]", "not a JSON object"},
		{R"({"next_check": "soon", "commands": []})", "next_check is not a number"},
		{R"({"next_check": 60})", "no commands list"},
		{R"({"commands": {}})", "no commands list"},
		{R"({"commands": [1]})", "commands[0] is not an object"},
		{R"({"commands": [{"command": "x"}]})", "commands[0] has no whole-number id"},
		{R"({"commands": [{"id": 1, "command": "x"}, {"id": "2", "command": "x"}]})",
		 "commands[1] has no whole-number id"},
		{R"({"commands": [{"id": 1.5, "command": "x"}]})", "commands[0] has no whole-number id"},
		{R"({"commands": [{"id": 18446744073709551615, "command": "x"}]})", "commands[0] has no whole-number id"},
		{R"({"commands": [{"id": 4}]})", "command 4 has no command text"},
		{R"({"commands": [{"id": 4, "command": ""}]})", "command 4 has no command text"},
		{R"({"commands": [{"id": 4, "command": "x", "player": "ann"}]})", "command 4's player is neither"},
		{R"({"commands": [{"id": 4, "command": "x", "player": {"name": "a"}}]})",
		 "command 4's player has no identifier"},
		{R"({"commands": [{"id": 4, "command": "x", "player": {"identifier": "ip:1"}}]})",
		 "command 4's player has no name"},
		{R"({"commands": [{"id": 4, "command": "x", "online_only": 1}]})", "command 4's online_only is neither"},
		{R"({"commands": [{"id": 4, "command": "x", "online_only": true}]})",
		 "command 4 is online_only but names no player"},
		{R"({"commands": [{"id": 4, "command": "x", "delay_seconds": -1}]})", "command 4's delay_seconds"},
		{R"({"commands": [{"id": 4, "command": "x", "delay_seconds": 1e300}]})", "command 4's delay_seconds"},
		{R"({"commands": [{"id": 4, "command": "x", "delay_seconds": "5"}]})", "command 4's delay_seconds"},
	};
	for (const auto& [body, reason] : cases)
	{
		auto answer = Parse(body);
		ASSERT_FALSE(answer) << body;
		EXPECT_THAT(answer.error, HasSubstr(reason)) << body;
	}
}

// Numbers a double cannot hold, anywhere in the answer, refuse it with a
// reason; those it can hold are read, or refused by the field's own rule.
TEST(WebstoreQueueAnswer, NumbersOfEveryRangeAnywhereNeitherThrowNorPass)
{
	const std::pair<std::string, std::string> refused[] = {
		{R"({"commands":[],"pad":1e400})", "it holds a number too large to read"},
		{R"({"commands":[],"pad":-1e400})", "it holds a number too large to read"},
		{R"({"commands":[],"pad":[[{"x":1E+999}]]})", "it holds a number too large to read"},
		{R"({"next_check":1e400,"commands":[]})", "it holds a number too large to read"},
		{R"({"commands":[{"id":1e400,"command":"x"}]})", "it holds a number too large to read"},
		{R"({"commands":[{"id":1,"command":"x","delay_seconds":1e400}]})", "it holds a number too large to read"},
		{R"({"commands":[{"id":1,"command":"x","player":{"identifier":"ip:1","name":"a","n":-2e308}}]})",
		 "it holds a number too large to read"},
		{R"({"commands":[{"id":99999999999999999999,"command":"x"}]})", "commands[0] has no whole-number id"},
		{R"({"commands":[{"id":9223372036854775808,"command":"x"}]})", "commands[0] has no whole-number id"},
		{R"({"commands":[{"id":-9223372036854775809,"command":"x"}]})", "commands[0] has no whole-number id"},
		{R"({"commands":[{"id":1e3,"command":"x"}]})", "commands[0] has no whole-number id"},
		{R"({"commands":[{"id":1,"command":"x","delay_seconds":1e308}]})", "command 1's delay_seconds"},
		{R"({"commands":[{"id":1,"command":"x","delay_seconds":31536000.5}]})", "command 1's delay_seconds"},
		{R"({"commands":[{"id":1,"command":"x","delay_seconds":-1e-300}]})", "command 1's delay_seconds"},
	};
	for (const auto& [body, reason] : refused)
	{
		auto answer = Parse(body);
		ASSERT_FALSE(answer) << body;
		EXPECT_THAT(answer.error, HasSubstr(reason)) << body;
	}

	const std::pair<std::string, int64_t> read[] = {
		{R"({"commands":[{"id":-9223372036854775808,"command":"x"}],"pad":1e308})", 0},
		{R"({"commands":[{"id":1,"command":"x","delay_seconds":1e-400}],"pad":-1e-400})", 0},
		{R"({"commands":[{"id":1,"command":"x","delay_seconds":31536000}]})", 31536000000},
		{R"({"commands":[{"id":1,"command":"x","delay_seconds":0.0004}]})", 0},
		{R"({"commands":[{"id":1,"command":"x","delay_seconds":0.0005}]})", 1},
	};
	for (const auto& [body, delayMs] : read)
	{
		auto answer = Parse(body);
		ASSERT_TRUE(answer) << body << ": " << answer.error;
		ASSERT_EQ(answer->commands.size(), 1u) << body;
		EXPECT_EQ(answer->commands[0].delayMs, delayMs) << body;
	}
	for (auto [next, ms] : {std::pair{"1e308", 3600000}, {"-1e308", 10000}, {"1e-400", 10000}})
	{
		auto answer = Parse(std::string(R"({"commands":[],"next_check":)") + next + "}");
		ASSERT_TRUE(answer) << next;
		EXPECT_EQ(answer->nextCheckMs, ms) << next;
	}
}

TEST(WebstoreQueueAnswer, IdListedTwiceIsServedOnceAsFirstListedWithTheRest)
{
	auto answer = Parse(R"({"commands": [
		{"id": 4, "command": "first"}, {"id": 5, "command": "other"}, {"id": 4, "command": "second"},
		{"id": 6, "command": "x"}, {"id": 4, "command": "third"}, {"id": 6, "command": "y"}]})");
	ASSERT_TRUE(answer) << answer.error;
	std::vector<std::pair<int64_t, std::string>> served;
	for (const auto& command : answer->commands)
	{
		served.emplace_back(command.id, command.text);
	}
	using Served = std::pair<int64_t, std::string>;
	EXPECT_THAT(served, ElementsAre(Served{4, "first"}, Served{5, "other"}, Served{6, "x"}));
	EXPECT_THAT(answer->duplicates, ElementsAre(4, 6));

	// A malformed entry still refuses the whole answer, duplicate or not.
	EXPECT_FALSE(Parse(R"({"commands": [{"id": 4, "command": "x"}, {"id": 4}]})"));
}

// Nesting as deep as a megabyte allows neither overflows the stack nor
// passes for a queue.
TEST(WebstoreQueueAnswer, DeeplyNestedAnswerIsRefusedWhole)
{
	std::string nested = R"({"commands": [)" + std::string(500000, '[') + std::string(500000, ']') + "]}";
	auto answer = Parse(nested);
	ASSERT_FALSE(answer);
	EXPECT_THAT(answer.error, HasSubstr("commands[0] is not an object"));
}

TEST(WebstoreQueueAnswer, ReportListsTheIds)
{
	EXPECT_EQ(ReportBody({3, 12, -1}), R"({"ids":[3,12,-1]})");
	EXPECT_EQ(ReportBody({}), R"({"ids":[]})");
}
}
}
