#include "CommandLineSplit.h"

#include <gtest/gtest.h>

namespace
{
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Commands = std::vector<std::vector<std::string>>;

// The launcher's form of an argument list: each argument quoted, backslashes
// doubled, quotes escaped, a blank after each.
std::string Joined(const std::vector<std::string>& arguments)
{
	std::string line;
	for (const auto& argument : arguments)
	{
		line += '"';
		for (char c : argument)
		{
			if (c == '\\' || c == '"')
			{
				line += '\\';
			}
			line += c;
		}
		line += "\" ";
	}
	return line;
}

struct SplitCase
{
	const char* name;
	std::vector<std::string> arguments;
	Pairs sets;
	Commands commands;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
	*os << c.name;
}

class SplitsLauncherCommandLine : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitsLauncherCommandLine, IntoPairsAndCommands)
{
	const auto& c = GetParam();
	auto split = ky::SplitCommandLine(Joined(c.arguments));
	ASSERT_TRUE(split.has_value()) << split.error();
	EXPECT_EQ(split->setList, c.sets);
	EXPECT_EQ(split->commandList, c.commands);
}

const SplitCase kSplitCases[] = {
	{"SetAndExec", {"+set", "sv_hostname", "test", "+exec", "server.cfg"}, {{"sv_hostname", "test"}}, {{"exec", "server.cfg"}}},
	{"ValueWithBlank", {"+set", "sv_hostname", "my server"}, {{"sv_hostname", "my server"}}, {}},
	{"SetThenCommandWithArguments", {"+set", "a", "b", "+ensure", "x", "y"}, {{"a", "b"}}, {{"ensure", "x", "y"}}},
	{"UpperCaseSetIsACommand", {"+SET", "a", "b"}, {}, {{"SET", "a", "b"}}},
	{"SetWithoutValueIsACommand", {"+set", "a"}, {}, {{"set", "a"}}},
	{"SetWithNothingIsACommand", {"+set"}, {}, {{"set"}}},
	{"PlusValueAlsoStartsACommand", {"+set", "a", "+b"}, {{"a", "+b"}}, {{"b"}}},
	{"LonePlusEndsArgumentsButIsNothing", {"+go", "x", "+", "y"}, {}, {{"go", "x"}}},
	{"BackslashPathUnchanged", {"+exec", "C:\\srv\\a.cfg"}, {}, {{"exec", "C:\\srv\\a.cfg"}}},
	{"ArgumentsBeforeFirstPlusIgnored", {"loose", "+quit"}, {}, {{"quit"}}},
	{"EmptyArgumentKept", {"+exec", "", "a.cfg"}, {}, {{"exec", "", "a.cfg"}}},
	{"EmptySetValueKept", {"+set", "sv_hostname", "", "+exec", "server.cfg"}, {{"sv_hostname", ""}}, {{"exec", "server.cfg"}}},
	{"EmptySetNameKept", {"+set", "", "v"}, {{"", "v"}}, {}},
	{"NoArguments", {}, {}, {}},
	// An argument cannot smuggle further commands past the launcher's quoting.
	{"EmbeddedQuoteStaysInItsArgument", {"+set", "sv_hostname", "x\" \"+quit"}, {{"sv_hostname", "x\" \"+quit"}}, {}},
	{"NewlineEscapeIsUndone", {"+say", "a\nb"}, {}, {{"say", "a\nb"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitsLauncherCommandLine, testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TokenCase
{
	const char* name;
	const char* text;
	std::vector<std::string> tokens;
};

void PrintTo(const TokenCase& c, std::ostream* os)
{
	*os << c.name;
}

class TokenizesText : public testing::TestWithParam<TokenCase>
{
};

TEST_P(TokenizesText, AsTheEscapedListRulesSay)
{
	auto tokens = ky::TokenizeCommandLine(GetParam().text);
	ASSERT_TRUE(tokens.has_value()) << tokens.error();
	EXPECT_EQ(*tokens, GetParam().tokens);
}

const TokenCase kTokenCases[] = {
	{"BlanksInARowMakeNoToken", "a   b", {"a", "b"}},
	{"TabIsOrdinary", "a\tb c", {"a\tb", "c"}},
	{"QuotesJoinMidToken", "a\"b c\"d", {"ab cd"}},
	{"EscapedBlankOutsideQuotes", "a\\ b", {"a b"}},
	{"UnbalancedQuoteRunsToEnd", "\"a b", {"a b"}},
	{"UnquotedQuoteInsideArgumentChangesBoundaries", "\"x\" \"+quit\" ", {"x", "+quit"}},
	{"EmptyText", "", {}},
	{"EmptyQuotesMakeAnEmptyToken", "a \"\" b", {"a", "", "b"}},
	{"TrailingEmptyQuotesMakeAToken", "\"\"", {""}},
	{"TrailingBlankMakesNoToken", "a ", {"a"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TokenizesText, testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplitCommandLine, RefusesUnknownEscape)
{
	auto split = ky::SplitCommandLine("\"+exec\" \"a\\qb\" ");
	ASSERT_FALSE(split.has_value());
	EXPECT_EQ(split.error(), "unknown escape sequence");
}

TEST(SplitCommandLine, RefusesTrailingEscape)
{
	auto split = ky::SplitCommandLine("+exec a\\");
	ASSERT_FALSE(split.has_value());
	EXPECT_EQ(split.error(), "cannot end with escape");
}
}
