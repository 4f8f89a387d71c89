// Typed commands: argument counting and conversion, handler order, lookup
// through the parent, refusals and the access check.

#include "ConsoleTestSupport.h"

#include "console/ConsoleCommand.h"
#include "console/ConsoleCommandManager.h"

#include <cstdint>

namespace
{
using console_test::ConsoleTest;

class ConsoleCommands : public ConsoleTest
{
};

// The counts leave out the command's name: "two one" passes 1. The wanted count comes from the
// handler's parameter list.
TEST_F(ConsoleCommands, RefusesWrongArgumentCountsWithBothCounts)
{
	ConsoleCommand none(context, "none", [] {});
	ConsoleCommand two(context, "two", [](const std::string&, const std::string&) {});
	Run("none extra");
	Run("two one");
	EXPECT_EQ(output.Text("cmd"), "Argument count mismatch (passed 1, wanted 0)\n"
	                              "Argument count mismatch (passed 1, wanted 2)\n");
}

// Leading blanks are skipped and reading stops at the first character that is not a decimal digit,
// so " 42xyz" gives 42 and "0x10" gives 0. "abc" yields no digits at all and is refused, which is
// why only three values arrive.
TEST_F(ConsoleCommands, ConvertsIntegersLikeStrtoull)
{
	std::vector<int> received;
	ConsoleCommand command(context, "num", [&](int value) { received.push_back(value); });
	Run("num \" 42xyz\"");
	Run("num -7");
	Run("num 0x10");
	Run("num abc");
	EXPECT_EQ(received, (std::vector<int>{42, -7, 0}));
	EXPECT_EQ(output.Text("cmd"), "Could not convert argument 0 (abc) to int\n");
}

// The number is read at a greater width and then cut to 16 bits: 70000 - 65536 = 4464. Only a
// number too large for the wide type, such as the second one, is refused.
TEST_F(ConsoleCommands, TruncatesIntegersToTheParameterWidth)
{
	uint16_t received = 0;
	ConsoleCommand command(context, "port", [&](uint16_t value) { received = value; });
	Run("port 70000");
	EXPECT_EQ(received, 4464);
	Run("port 99999999999999999999");
	EXPECT_EQ(output.Text("cmd"), "Could not convert argument 0 (99999999999999999999) to unsigned short\n");
}

// Any number other than zero is true. A word that is neither a number nor a known one gives false
// and still reaches the handler, unlike the integer conversion, which refuses it.
TEST_F(ConsoleCommands, ConvertsBoolsFromWordsAndNumbers)
{
	std::string received;
	ConsoleCommand command(context, "flag", [&](bool value) { received += value ? 'T' : 'F'; });
	for (const char* word : {"TRUE", "True", "1", "2", "false", "0", "maybe"})
	{
		Run(std::string("flag ") + word);
	}
	EXPECT_EQ(received, "TTTTFFF");
}

// Text with nothing to convert is refused, and so is a number beyond the range of float: "1e999"
// does not become infinity.
TEST_F(ConsoleCommands, ConvertsFloatsAndRefusesEmptyText)
{
	float received = 0;
	ConsoleCommand command(context, "scale", [&](float value) { received = value; });
	Run("scale 1e3");
	EXPECT_EQ(received, 1000.0f);
	Run("scale \"\"");
	Run("scale 1e999");
	EXPECT_EQ(output.Text("cmd"), "Could not convert argument 0 () to float\n"
	                              "Could not convert argument 0 (1e999) to float\n");
}

// All arguments are converted before the handler is called, so a good first argument has no effect
// when the second is bad. Positions in the message count from 0, hence "argument 1" for x.
TEST_F(ConsoleCommands, StopsAtTheFirstBadArgumentWithoutCallingTheHandler)
{
	bool called = false;
	ConsoleCommand command(context, "pair", [&](int, int) { called = true; });
	Run("pair 1 x");
	EXPECT_FALSE(called);
	EXPECT_EQ(output.Text("cmd"), "Could not convert argument 1 (x) to int\n");
}

TEST_F(ConsoleCommands, MatchesNamesWithoutRegardToCase)
{
	int calls = 0;
	ConsoleCommand command(context, "Foo", [&] { ++calls; });
	Run("foo;FOO;Foo");
	EXPECT_EQ(calls, 3);
}

// A handler that does not fit is passed over silently as long as a later one accepts the
// arguments. When none does, only the last refusal is printed: "multi x y" reports the 1 wanted by
// the second handler, not the 0 wanted by the first.
TEST_F(ConsoleCommands, TriesHandlersOfOneNameInRegistrationOrder)
{
	std::string calls;
	ConsoleCommand first(context, "multi", [&] { calls += "0"; });
	ConsoleCommand second(context, "multi", [&](const std::string& value) { calls += "1" + value; });
	Run("multi");
	Run("multi x");
	EXPECT_EQ(calls, "01x");
	EXPECT_EQ(output.Text(), "");
	Run("multi x y");
	EXPECT_EQ(output.Text("cmd"), "Argument count mismatch (passed 2, wanted 1)\n");
}

// The command exists exactly as long as its ConsoleCommand object. Unregistering a token that
// belongs to no command must leave the others in place.
TEST_F(ConsoleCommands, UnregistersOnDestructionAndIgnoresUnknownTokens)
{
	auto* commands = context->GetCommandManager();
	{
		ConsoleCommand command(context, "temp", [] {});
		EXPECT_TRUE(commands->HasCommand("TEMP"));
		commands->Unregister(12345);
		EXPECT_TRUE(commands->HasCommand("temp"));
	}
	EXPECT_FALSE(commands->HasCommand("temp"));
	Run("temp");
	EXPECT_EQ(output.Text("cmd"), "No such command temp.\n");
}

// The handler destroys its own registration while it is being called, so the manager must cope
// with an entry vanishing in the middle of a dispatch. The second "once" in the same line then
// finds nothing.
TEST_F(ConsoleCommands, HandlersMayUnregisterThemselves)
{
	std::unique_ptr<ConsoleCommand> once;
	int calls = 0;
	once = std::make_unique<ConsoleCommand>(context, "once", [&] {
		++calls;
		once.reset();
	});
	Run("once;once");
	EXPECT_EQ(calls, 1);
	EXPECT_EQ(output.Text("cmd"), "No such command once.\n");
}

// The child has no such command and passes the name on to the context it was created with.
TEST_F(ConsoleCommands, UnknownNamesGoToTheParentContext)
{
	fwRefContainer<console::Context> child;
	console::CreateContext(context.GetRef(), &child);
	int calls = 0;
	ConsoleCommand parentCommand(context, "parentonly", [&] { ++calls; });
	child->ExecuteSingleCommand("parentonly");
	EXPECT_EQ(calls, 1);
}

// The last argument is the execution context. When it is not empty, an unknown name prints
// nothing; with an empty one the usual message appears.
TEST_F(ConsoleCommands, StaysSilentForUnknownNamesWithAnExecutionContext)
{
	context->GetCommandManager()->Invoke("nothing", ProgramArguments{}, "rcon");
	EXPECT_EQ(output.Text(), "");
	context->GetCommandManager()->Invoke("nothing", ProgramArguments{}, "");
	EXPECT_EQ(output.Text("cmd"), "No such command nothing.\n");
}

// The fallback runs before the parent is asked. False means the name was dealt with, so the
// parent's "shadowed" is not called; true for "missing" lets the search go on to the parent and
// end in the message.
TEST_F(ConsoleCommands, FallbackReturningFalseSuppressesParentAndMessage)
{
	fwRefContainer<console::Context> child;
	console::CreateContext(context.GetRef(), &child);
	int parentCalls = 0;
	ConsoleCommand parentCommand(context, "shadowed", [&] { ++parentCalls; });
	child->GetCommandManager()->FallbackEvent.Connect(
		[](const std::string& name, const ProgramArguments&, const std::string&) { return name != "shadowed"; });
	child->ExecuteSingleCommand("shadowed");
	child->ExecuteSingleCommand("missing");
	EXPECT_EQ(parentCalls, 0);
	EXPECT_EQ(output.Text("cmd"), "No such command missing.\n");
}

// The reset hides the principals the thread held, so nothing allows the command any more. The
// message repeats the name as typed, not as registered.
TEST_F(ConsoleCommands, RefusesCommandsThePrincipalMayNotUse)
{
	int calls = 0;
	ConsoleCommand command(context, "guarded", [&] { ++calls; });
	{
		se::ScopedPrincipalReset nobody;
		Run("Guarded");
	}
	EXPECT_EQ(calls, 0);
	EXPECT_EQ(output.Text("cmd"), "Access denied for command Guarded.\n");
}

// Returning false from the event drops the text but not the refusal. The handler receives the name
// as typed.
TEST_F(ConsoleCommands, AccessDeniedHandlerMaySuppressTheRefusalText)
{
	ConsoleCommand command(context, "guarded", [] {});
	std::string deniedName;
	context->GetCommandManager()->AccessDeniedEvent.Connect([&](std::string_view name) {
		// Copied into a string, since a view need not stay valid after the call.
		deniedName = name;
		return false;
	});
	se::ScopedPrincipalReset nobody;
	Run("GUARDED");
	EXPECT_EQ(deniedName, "GUARDED");
	EXPECT_EQ(output.Text(), "");
}

// The raw command is the line as written, quotes included, and can be read only while the handler
// runs; afterwards it is empty. A blank line is skipped without any message.
TEST_F(ConsoleCommands, LineFormIgnoresBlankLinesAndClearsTheRawCommand)
{
	auto* commands = context->GetCommandManager();
	std::string seen;
	ConsoleCommand command(context, "raw", [&](const std::string&) { seen = commands->GetRawCommand(); });
	commands->Invoke("   ");
	commands->Invoke("raw \"a b\"");
	EXPECT_EQ(seen, "raw \"a b\"");
	EXPECT_EQ(commands->GetRawCommand(), "");
	EXPECT_EQ(output.Text(), "");
}

// The list also holds commands the test did not add, such as "wait" with one argument, so the
// pairs are searched for rather than compared as a whole.
TEST_F(ConsoleCommands, EnumeratesNamesWithArity)
{
	ConsoleCommand a(context, "zeta", [](int, int) {});
	std::vector<std::pair<std::string, uint64_t>> seen;
	context->GetCommandManager()->ForAllCommands(std::function<void(const console::CommandMetadata&)>(
		[&](const console::CommandMetadata& metadata) { seen.emplace_back(metadata.name, metadata.arity); }));
	EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<std::string, uint64_t>{"zeta", 2}), seen.end());
	EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<std::string, uint64_t>{"wait", 1}), seen.end());
}
}

namespace
{
TEST(ProgramArgumentsDeath, IndexOutsideTheListEndsTheProcess)
{
	// Makes each death test start the test program afresh for its child process, which is the
	// dependable way once other threads may be running.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	ProgramArguments arguments{"one"};
	EXPECT_EQ(arguments.Get(0), "one");
	// The expected text is a regular expression, so the parentheses are escaped. With one
	// argument, index 1 is the first one out of range; Get and the index operator each stop the
	// process with their own condition.
	EXPECT_DEATH(arguments.Get(1), "i >= 0 && i < m_arguments.size\\(\\)");
	EXPECT_DEATH(arguments[5], "i < m_arguments.size\\(\\)");
}
}
