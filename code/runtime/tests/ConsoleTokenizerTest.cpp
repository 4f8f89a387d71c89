// Where a command line splits into words.

#include "console/Tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks the tokenizer with a table that pairs one command line with the exact words it must give.
// The parameterised test runs once per row and compares the whole word list, so a missing, extra
// or wrongly joined word fails. A separate test feeds it very deep nesting, which is too large for
// the table.
struct TokenizerCase
{
	std::string line;
	std::vector<std::string> words;
};

// GoogleTest finds this by argument lookup, so a failing row is shown by its line alone.
void PrintTo(const TokenizerCase& testCase, std::ostream* out)
{
	*out << ::testing::PrintToString(testCase.line);
}

class TokenizerCases : public ::testing::TestWithParam<TokenizerCase>
{
};

TEST_P(TokenizerCases, SplitsLineIntoWords)
{
	const auto& [line, words] = GetParam();
	EXPECT_EQ(console::Tokenize(line).GetArguments(), words) << "line: " << line;
}

INSTANTIATE_TEST_SUITE_P(
	Lines, TokenizerCases,
	::testing::Values(
		TokenizerCase{"", {}}, TokenizerCase{"   \t ", {}},
		TokenizerCase{"exec server.cfg", {"exec", "server.cfg"}},
		TokenizerCase{"set a \"two words\"", {"set", "a", "two words"}},
		TokenizerCase{"say \"\"", {"say", ""}},
		TokenizerCase{"a\"b\"c", {"a", "b", "c"}},
		TokenizerCase{"\"a\\\"b\"", {"a\"b"}},
		TokenizerCase{"\"a\\b\"", {"a\\b"}},
		TokenizerCase{"\"a\\\\\" b", {"a\\\" b"}},
		TokenizerCase{"\"open quote", {"open quote"}},
		TokenizerCase{"cmd x # note", {"cmd", "x"}},
		TokenizerCase{"cmd x#y", {"cmd", "x#y"}},
		TokenizerCase{"cmd a//b", {"cmd", "a//b"}},
		TokenizerCase{"cmd a/*b", {"cmd", "a/*b"}},
		TokenizerCase{"cmd // note", {"cmd"}},
		TokenizerCase{"cmd /* note */ x", {"cmd", "x"}},
		TokenizerCase{"cmd /*/ x", {"cmd", "x"}},
		TokenizerCase{"cmd /* unterminated x", {"cmd"}},
		TokenizerCase{"#cmd x", {}}, TokenizerCase{"//cmd x", {}},
		TokenizerCase{"/* note */ cmd x", {}},
		TokenizerCase{" /* note */ cmd x", {"cmd", "x"}},
		TokenizerCase{"say \"x # y // z /* w\"", {"say", "x # y // z /* w"}},
		TokenizerCase{"cmd {\"k\": [1, 2]} z", {"cmd", "{\"k\": [1, 2]}", "z"}},
		TokenizerCase{"cmd [\"a b\"]x", {"cmd", "[\"a b\"]", "x"}},
		TokenizerCase{"cmd {\"a\":1}x", {"cmd", "{\"a\":1}", "x"}},
		TokenizerCase{"cmd [a b]", {"cmd", "[a", "b]"}},
		TokenizerCase{"cmd [abc]", {"cmd", "[abc]"}},
		TokenizerCase{"cmd [1, 2", {"cmd", "[1,", "2"}},
		TokenizerCase{"[1,2] x", {"[1,2]", "x"}},
		TokenizerCase{"cmd {\"a\": /* no comments */ 1}", {"cmd", "{", "a", ":", "1}"}},
		TokenizerCase{"cmd [\"\xC3\xA9t\xC3\xA9\"]", {"cmd", "[\"\xC3\xA9t\xC3\xA9\"]"}},
		TokenizerCase{"a;b", {"a;b"}},
		TokenizerCase{"a\tb\rc", {"a", "b", "c"}},
		TokenizerCase{"caf\xC3\xA9 \xC2\xA0x", {"caf\xC3\xA9", "\xC2\xA0x"}},
		TokenizerCase{"bad \xFF utf8", {}},
		TokenizerCase{"bad \xED\xA0\x80 surrogate", {}}),
	[](const auto& info) { return std::to_string(info.index); });

TEST(Tokenizer, DeeplyNestedJsonStaysOneWordWithoutExhaustingTheStack)
{
	// 100,000 levels make a word of 200,000 characters; a parser that called itself for each level
	// could run out of stack.
	std::string nested = std::string(100000, '[') + std::string(100000, ']');
	auto words = console::Tokenize("cmd " + nested + " tail");
	ASSERT_EQ(words.Count(), 3u);
	EXPECT_EQ(words[1], nested);
	EXPECT_EQ(words[2], "tail");
}
}
