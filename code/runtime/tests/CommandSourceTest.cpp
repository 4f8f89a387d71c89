// Commands read from a file carry the file and line they came from, and the
// mistakes in them are reported with that place.

#include "ConsoleTestSupport.h"

#include "console/CommandSource.h"
#include "console/ConVar.h"
#include "console/ConsoleCommand.h"

namespace
{
using console_test::ConsoleTest;

// The `where` command notes the place it was run from, as "file:line", or "-" when there is no
// source.
class CommandSource : public ConsoleTest
{
protected:
	void SetUp() override
	{
		// Comes first because the command below registers itself on the fixture's context.
		ConsoleTest::SetUp();
		where = std::make_unique<ConsoleCommand>(context, "where", [this]() {
			const console::CommandSource* source = console::GetCurrentCommandSource();
			seen.push_back(source ? source->file + ":" + std::to_string(source->line) : "-");
		});
	}

	std::vector<std::string> seen;
	std::unique_ptr<ConsoleCommand> where;
};

TEST_F(CommandSource, EachCommandKnowsItsFileAndLine)
{
	context->AddFileToBuffer("where\r\n\n// note\nwhere; where\nset j [1,\n2]\nwhere\n", "server.cfg");
	context->AddToBuffer("where\n");
	context->AddFileToBuffer("\nwhere\n", "other.cfg");
	context->ExecuteBuffer();

	EXPECT_EQ(seen, (std::vector<std::string>{"server.cfg:1", "server.cfg:4", "server.cfg:4", "server.cfg:7", "-",
	                                          "other.cfg:2"}));
	EXPECT_EQ(console::GetCurrentCommandSource(), nullptr);
}

TEST_F(CommandSource, LinesCarryOnAcrossAWait)
{
	context->AddFileToBuffer("where\nwait 0\n\nwhere\n", "server.cfg");
	context->ExecuteBuffer();
	// The deadline is "now"; the next call is after it.
	while (seen.size() < 2)
	{
		context->ExecuteBuffer();
	}
	EXPECT_EQ(seen, (std::vector<std::string>{"server.cfg:1", "server.cfg:4"}));
}

TEST_F(CommandSource, MistakesNameTheFileAndLine)
{
	ConVar<int> slots(context, "sv_maxClients", ConVar_None, 48);
	context->AddFileToBuffer("set sv_maxClients abc\n"
	                         "set sv_hostname \"My server\n"
	                         "no_such_thing 1\n"
	                         "sv_maxClients many\n"
	                         "set sv_maxClients 12abc\n",
	                         "server.cfg");
	context->ExecuteBuffer();

	std::string text = output.Text("cmd");
	EXPECT_NE(text.find("^3Warning: server.cfg:1: sv_maxClients takes a value of type int, not \"abc\"; it keeps "
	                    "\"48\" (default \"48\"; help sv_maxClients describes it).^7\n"),
	          std::string::npos)
		<< text;
	EXPECT_NE(text.find("^3Warning: server.cfg:2: A closing double quote is missing in: set sv_hostname \"My "
	                    "server^7\n"),
	          std::string::npos)
		<< text;
	EXPECT_NE(text.find("server.cfg:3: No such command no_such_thing.\n"), std::string::npos) << text;
	EXPECT_NE(text.find("server.cfg:4: Could not convert argument 0 (many) to int\n"), std::string::npos) << text;
	// The conversions themselves stay as they are: digits followed by text
	// give the number.
	EXPECT_EQ(slots.GetValue(), 12);
}

// Without a file the warning starts at the variable's name, with no place in front, and the value
// is kept just the same.
TEST_F(CommandSource, TypedCommandsNameNoPlace)
{
	ConVar<int> slots(context, "sv_maxClients", ConVar_None, 48);
	Run("set sv_maxClients abc");
	EXPECT_NE(output.Text("cmd").find("^3Warning: sv_maxClients takes a value of type int"), std::string::npos)
		<< output.Text("cmd");
	EXPECT_EQ(slots.GetValue(), 48);
}

TEST_F(CommandSource, MutedWarningsPrintNothing)
{
	ConVar<int> slots(context, "sv_maxClients", ConVar_None, 48);
	{
		// Has to live until ExecuteBuffer returns, since the commands run and fail there. The
		// three lines cover a bad value, an unknown command and an open quote.
		console::ScopedConfigurationWarningsMuted muted;
		context->AddFileToBuffer("set sv_maxClients abc\nno_such_thing\nset x \"open\n", "server.cfg");
		context->ExecuteBuffer();
	}
	EXPECT_EQ(output.Text(), "");
}
}
