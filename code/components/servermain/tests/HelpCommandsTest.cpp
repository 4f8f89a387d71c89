// `help` and `help <name>` in a context with a parent, as the server's
// instance context has.

#include "HelpCommands.h"
#include "SettingsReference.h"

#include "ChannelPrints.h"

#include "console/Console.h"
#include "console/ConVar.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string TakeCommandPrints()
{
	return testing_support::ChannelPrints::Take("cmd");
}

class Help : public ::testing::Test
{
protected:
	void SetUp() override
	{
		console::CreateContext(console::GetDefaultContext(), &context);
		help = std::make_unique<console::HelpCommands>(context.GetRef());
		TakeCommandPrints();
	}

	std::string Run(const std::string& line)
	{
		se::ScopedPrincipal principal(se::Principal{"system.console"});
		context->ExecuteSingleCommand(line);
		return TakeCommandPrints();
	}

	fwRefContainer<console::Context> context;
	std::unique_ptr<console::HelpCommands> help;
};

TEST_F(Help, ListsCommandsOfBothContextsButNoSettings)
{
	ConsoleCommand kick(context, "clientkick", [](int, const std::string&) {});
	ConsoleCommand wide(console::GetDefaultContext(), "wide_command", [] {});
	ConVar<int> slots(context, "sv_slotsForHelp", ConVar_None, 48);

	std::string text = Run("help");
	EXPECT_TRUE(text.starts_with("Console commands (help <name> describes one;")) << text;
	EXPECT_NE(text.find("\n  clientkick\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\n  wide_command\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\n  help\n"), std::string::npos) << text;
	EXPECT_EQ(text.find("sv_slotsForHelp"), std::string::npos) << text;
	// One line per name, however many registrations it has.
	EXPECT_EQ(text.find("\n  help\n"), text.rfind("\n  help\n")) << text;
}

TEST_F(Help, DescribesASettingACommandOrNothing)
{
	ConsoleCommand quitOne(context, "quit_like", [] {});
	ConsoleCommand quitTwo(context, "quit_like", [](const std::string&) {});
	ConVar<int> slots(context, "sv_slotsForHelp", ConVar_None, 48);

	EXPECT_EQ(Run("help sv_slotsforhelp"),
	          " \"sv_slotsForHelp\" is \"48\"\n default: \"48\" - flags( )\n type: int\n");
	EXPECT_EQ(Run("help quit_like"), "quit_like: a console command taking 0 or 1 arguments.\n");
	EXPECT_EQ(Run("help nothing_here"),
	          "No command or setting is named nothing_here. help lists the commands, cmdlist the settings.\n");
}

// A resource's command reads its own arguments.
TEST_F(Help, CommandOfAnyArityTakesAnyNumber)
{
	ConsoleCommand script(context.GetRef(), "kvpfill_like", console::kAnyArgumentCount,
	                      [](ConsoleExecutionContext&) { return true; });
	EXPECT_EQ(Run("help kvpfill_like"), "kvpfill_like: a console command taking any number of arguments.\n");
}

// The meanings are the reference's own, for settings and commands alike.
TEST_F(Help, DescriptionEndsWithTheReferencesMeaning)
{
	ConVar<std::string> secret(context, "sv_secret", ConVar_None, "");
	ConsoleCommand test(context, "test_ace", [](const std::string&, const std::string&) {});
	auto secretMeaning = console::ReferenceMeaning("sv_secret");
	auto testMeaning = console::ReferenceMeaning("TEST_ACE");
	ASSERT_TRUE(secretMeaning && testMeaning);
	EXPECT_EQ(Run("help sv_secret"), " \"sv_secret\" is \"\"\n default: \"\" - flags( )\n type: string\n meaning: " +
	                                     *secretMeaning + "\n");
	EXPECT_EQ(Run("help test_ace"),
	          "test_ace: a console command taking 2 arguments.\n meaning: " + *testMeaning + "\n");
}

TEST(SettingsReference, ReadsTheMeaningColumnOfEachRow)
{
	const std::string reference = "# Settings\n\n| name | type | meaning |\n|---|---|---|\n"
	                              "| `sv_a` | int | the `a` of it |\n"
	                              "| `add_x` | 3 arguments | `add_x P allow\\|deny`: grants |\n"
	                              "| `sv_new` | int | (to be described) |\n"
	                              "text | `not_a_row` | x |\n";
	EXPECT_EQ(console::MeaningIn(reference, "SV_A"), "the a of it");
	EXPECT_EQ(console::MeaningIn(reference, "add_x"), "add_x P allow|deny: grants");
	EXPECT_EQ(console::MeaningIn(reference, "sv_new"), std::nullopt);
	EXPECT_EQ(console::MeaningIn(reference, "not_a_row"), std::nullopt);
}

// Each table's header says where its meaning column starts, so a bar left
// unescaped in a meaning cuts nothing off, in a wide table as in a narrow one.
TEST(SettingsReference, KeepsAMeaningWholeAcrossAnUnescapedBar)
{
	const std::string reference = "## Settings\n\n| name | type | default | flags | meaning |\n|---|---|---|---|---|\n"
	                              "| `sv_mode` | string | `a` | - | `a|b|c`: the mode |\n"
	                              "\n## Commands\n\n| name | arguments | meaning |\n|---|---|---|\n"
	                              "| `add_x` | 3 arguments | `add_x P allow|deny`: grants |\n"
	                              "| `add_y` | 2 arguments | one \\| two | three |\n";
	EXPECT_EQ(console::MeaningIn(reference, "sv_mode"), "a|b|c: the mode");
	EXPECT_EQ(console::MeaningIn(reference, "add_x"), "add_x P allow|deny: grants");
	EXPECT_EQ(console::MeaningIn(reference, "add_y"), "one | two | three");
}
}
