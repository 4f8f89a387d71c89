/*
 * Checks how the launcher's arguments become one quoted line and how that line is then searched.
 * JoinArguments does the quoting and escaping; the mode choice, the version and help switches and
 * HoldsQuotedArgument read its result. The tests therefore feed them joined lines, so both halves
 * must agree on the escaping.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string Join(std::vector<const char*> arguments)
{
	// JoinArguments skips the first entry, the program's own name in argv: the name put in here
	// appears in none of the expected lines.
	arguments.insert(arguments.begin(), "QuovanServer");
	return JoinArguments(static_cast<int>(arguments.size()), arguments.data());
}

TEST(JoinArguments, QuotesEachArgumentWithTrailingBlank)
{
	EXPECT_EQ(Join({"+exec", "server.cfg"}), "\"+exec\" \"server.cfg\" ");
	EXPECT_EQ(Join({}), "");
}

TEST(JoinArguments, DoublesBackslashes)
{
	EXPECT_EQ(Join({"C:\\srv"}), "\"C:\\\\srv\" ");
}

TEST(JoinArguments, EscapesEmbeddedQuoteSoNoCommandCanBeInjected)
{
	std::string line = Join({"+set", "sv_hostname", "x\" \"+quit"});
	EXPECT_EQ(line, "\"+set\" \"sv_hostname\" \"x\\\" \\\"+quit\" ");
	// The line still contains +quit between two quote characters, but a backslash stands before
	// the first of them, so a plain substring search would wrongly find an argument here.
	EXPECT_FALSE(HoldsQuotedArgument(line, "+quit"));
}

TEST(JoinArguments, EmbeddedQuoteCannotForgeTheMainMode)
{
	EXPECT_EQ(ChooseModeComponent(Join({"x\"+exec\" "})), "ostra:server:monitor");
}

struct ModeCase
{
	const char* name;
	std::vector<const char*> arguments;
	const char* mode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModeCase; a failure then prints the case's name instead of its raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os)
{
	*os << c.name;
}

class ChoosesMode : public testing::TestWithParam<ModeCase>
{
};

TEST_P(ChoosesMode, FromTheJoinedLine)
{
	EXPECT_EQ(ChooseModeComponent(Join(GetParam().arguments)), GetParam().mode);
}

// +exec counts only as a whole argument in exactly this case, while -kydk also counts inside a
// longer one such as my-kydk-box, and outranks +exec.
const ModeCase kModeCases[] = {
	{"ExecSelectsMain", {"+exec", "server.cfg"}, "ostra:server:main"},
	{"ExecAsLastArgumentSelectsMain", {"+set", "a", "b", "+exec"}, "ostra:server:main"},
	{"SetOnlySelectsMonitor", {"+set", "a", "b"}, "ostra:server:monitor"},
	{"UpperCaseExecSelectsMonitor", {"+EXEC", "server.cfg"}, "ostra:server:monitor"},
	{"ExecInsideLongerArgumentSelectsMonitor", {"+execute", "x"}, "ostra:server:monitor"},
	{"KydkAfterExecSelectsKit", {"+exec", "a.cfg", "-kydk"}, "ostra:server:kydk"},
	{"KydkInsideLongerArgumentSelectsKit", {"+set", "name", "my-kydk-box"}, "ostra:server:kydk"},
	{"NoArgumentsSelectsMonitor", {}, "ostra:server:monitor"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChoosesMode, testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SwitchCase
{
	const char* name;
	std::vector<const char*> arguments;
	bool version;
	bool help;
};

void PrintTo(const SwitchCase& c, std::ostream* os)
{
	*os << c.name;
}

class AnswersSwitches : public testing::TestWithParam<SwitchCase>
{
};

TEST_P(AnswersSwitches, ForVersionAndHelp)
{
	std::string line = Join(GetParam().arguments);
	EXPECT_EQ(WantsVersion(line), GetParam().version);
	EXPECT_EQ(WantsHelp(line), GetParam().help);
}

// --start-node cancels --version and --help but leaves -V and -? in force.
const SwitchCase kSwitchCases[] = {
	{"LongVersion", {"--version"}, true, false},
	{"ShortVersion", {"-V"}, true, false},
	{"LongHelp", {"--help"}, false, true},
	{"ShortHelp", {"-?"}, false, true},
	{"VersionWithStartNodeIsNeither", {"--version", "--start-node"}, false, false},
	{"HelpWithStartNodeIsNeither", {"--help", "--start-node"}, false, false},
	{"ShortVersionIgnoresStartNode", {"-V", "--start-node"}, true, false},
	{"ShortHelpIgnoresStartNode", {"--start-node", "-?"}, false, true},
	{"SwitchMustBeWholeArgument", {"--versions", "x-V"}, false, false},
	{"LowerCaseShortVersionIsNothing", {"-v"}, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, AnswersSwitches, testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });
}
