/*
 * Runs console lines through CompleteConsoleLine and compares the word being completed and the
 * candidates offered for it. Each parameter is one line; the two name lists stay the same, the
 * first for commands and the second for the argument after some of them.
 */
#include "console/ConsoleCompletion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAreArray;

namespace ky
{
namespace
{
// The lambda holds its own copy of the list, so the visitor can outlive the argument it was made
// from.
NameVisitor Names(std::vector<std::string> names)
{
	return [names](const std::function<void(const std::string&)>& visit) {
		for (const auto& name : names)
		{
			visit(name);
		}
	};
}

struct CompletionCase
{
	std::string line;
	std::string word;
	std::vector<std::string> candidates;
};

class ConsoleCompletionTest : public testing::TestWithParam<CompletionCase>
{
};

TEST_P(ConsoleCompletionTest, OffersTheNamesThatFit)
{
	const CompletionCase& test = GetParam();
	Completion completion = CompleteConsoleLine({
		test.line,
		Names({"restart", "resmon", "refresh", "_crash", "status", "start", "stop", "ensure", "Restart"}),
		Names({"basic", "bank", "chat", "Banner"}),
	});
	EXPECT_EQ(completion.word, test.word);
	EXPECT_THAT(completion.candidates, ElementsAreArray(test.candidates)) << test.line;
}

// Matching and sorting respect case: res leaves out Restart, and Restart sorts before ensure. A
// semicolon starts a new command, so stop a;sta completes sta from the commands. _crash is not
// offered even for _cr.
INSTANTIATE_TEST_SUITE_P(
	Lines, ConsoleCompletionTest,
	testing::Values(CompletionCase{"res", "res", {"resmon", "restart"}},
	                CompletionCase{"", "", {"Restart", "ensure", "refresh", "resmon", "restart", "start", "status", "stop"}},
	                CompletionCase{"_cr", "_cr", {}},
	                CompletionCase{"ensure ba", "ba", {"bank", "basic"}},
	                CompletionCase{"ensure ", "", {"Banner", "bank", "basic", "chat"}},
	                CompletionCase{"ENSURE ba", "ba", {}},
	                CompletionCase{"status ba", "ba", {}},
	                CompletionCase{"stop a; sta", "sta", {"start", "status"}},
	                CompletionCase{"stop a;sta", "sta", {"start", "status"}},
	                CompletionCase{"stop a; restart c", "c", {"chat"}},
	                CompletionCase{"Res", "Res", {"Restart"}}));
}
}
