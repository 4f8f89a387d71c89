// How a context's buffer is cut into commands, and `wait`.

#include "ConsoleTestSupport.h"

#include "console/ConsoleCommand.h"
#include "console/ConsolePendingWork.h"

#include <chrono>
#include <thread>

namespace
{
using console_test::ConsoleTest;

// Unknown commands land in the fallback event, which records the line the
// buffer cut (the raw command) and marks the command handled.
class CommandBuffer : public ConsoleTest
{
protected:
	void SetUp() override
	{
		ConsoleTest::SetUp();
		auto* commands = context->GetCommandManager();
		commands->FallbackEvent.Connect(
			[this, commands](const std::string&, const ProgramArguments&, const std::string&) {
				ran.push_back(commands->GetRawCommand());
				return false;
			});
	}

	std::vector<std::string> RunBuffer(const std::string& text)
	{
		ran.clear();
		context->AddToBuffer(text);
		context->ExecuteBuffer();
		return ran;
	}

	std::vector<std::string> ran;
};

struct BufferCase
{
	std::string buffer;
	std::vector<std::string> commands;
};

void PrintTo(const BufferCase& testCase, std::ostream* out)
{
	*out << ::testing::PrintToString(testCase.buffer);
}

class BufferCases : public CommandBuffer, public ::testing::WithParamInterface<BufferCase>
{
};

TEST_P(BufferCases, CutsBufferIntoCommands)
{
	const auto& [buffer, commands] = GetParam();
	EXPECT_EQ(RunBuffer(buffer), commands) << "buffer: " << buffer;
}

INSTANTIATE_TEST_SUITE_P(
	Buffers, BufferCases,
	::testing::Values(BufferCase{"a;b\n", {"a", "b"}}, BufferCase{"say \"x;y\"\n", {"say \"x;y\""}},
	                  BufferCase{"say \"x\\\";y\"\n", {"say \"x\\\"", "y\""}},
	                  BufferCase{"put j [1,\n2]\n", {"put j [1,\n2]"}},
	                  BufferCase{"cmd {\"a\":\"b;c\"};d\n", {"cmd {\"a\":\"b;c\"}", "d"}},
	                  BufferCase{"cmd [\"q\\\"\"] x;y", {"cmd [\"q\\\"\"] x", "y"}},
	                  BufferCase{"cmd [1, 2;x\n", {"cmd [1, 2", "x"}},
	                  BufferCase{"a\r\nb\n", {"a", "b"}},
	                  BufferCase{"say \"open;still\nnext\n", {"say \"open;still", "next"}},
	                  BufferCase{"  a ; ;b", {"  a ", "b"}},
	                  BufferCase{"// note;a\n", {"a"}},
	                  // An unfinished outer value still keeps a finished inner one whole.
	                  BufferCase{"cmd [[\"a;b\"];c\n", {"cmd [[\"a;b\"]", "c"}},
	                  BufferCase{"cmd {\"k\":[1;2]};c\n", {"cmd {\"k\":[1", "2]}", "c"}}),
	[](const auto& info) { return std::to_string(info.index); });

// Each bracket of a long unfinished run is read once, not once per bracket:
// rescanning the rest of the line for every one of them took seconds at a
// tenth of this length.
TEST_F(CommandBuffer, LongLineOfUnfinishedBracketsIsCutInOneScan)
{
	for (const std::string unit : {"[", "[1,", "{\"k\":"})
	{
		std::string line;
		for (int i = 0; i < 100000; ++i)
		{
			line += unit;
		}
		auto started = std::chrono::steady_clock::now();
		EXPECT_EQ(RunBuffer(line + ";x\n"), (std::vector<std::string>{line, "x"})) << unit;
		EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << unit;
	}
}

TEST_F(CommandBuffer, WaitDefersTheRestUntilItsDeadlinePasses)
{
	using namespace std::chrono;
	auto waitRan = steady_clock::now();
	EXPECT_TRUE(RunBuffer("wait 100;later\n").empty());
	std::vector<std::string> later;
	while ((later = RunBuffer("")).empty())
	{
		ASSERT_LT(steady_clock::now() - waitRan, seconds(2));
		std::this_thread::sleep_for(milliseconds(2));
	}
	// The wait counts whole milliseconds, so it may end up to 1 ms early.
	EXPECT_GE(steady_clock::now() - waitRan, milliseconds(99));
	EXPECT_EQ(later, std::vector<std::string>{"later"});
}

TEST_F(CommandBuffer, SecondWaitStartsFromTheCallThatRunsIt)
{
	using namespace std::chrono;
	RunBuffer("wait 50;wait 50;x\n");
	std::this_thread::sleep_for(milliseconds(60));
	auto secondWaitRan = steady_clock::now();
	EXPECT_TRUE(RunBuffer("").empty()) << "the second wait runs now and defers x";
	while (RunBuffer("").empty())
	{
		ASSERT_LT(steady_clock::now() - secondWaitRan, seconds(2));
		std::this_thread::sleep_for(milliseconds(5));
	}
	// The wait counts whole milliseconds, so it may end up to 1 ms early.
	EXPECT_GE(steady_clock::now() - secondWaitRan, milliseconds(48));
}

TEST_F(CommandBuffer, WaitAfterLeadingBlanksStillStopsTheCut)
{
	EXPECT_TRUE(RunBuffer("   wait 10000;x\n").empty());
}

TEST_F(CommandBuffer, UpperCaseWaitRunsTheRestInTheSameCallButDelaysTheNext)
{
	EXPECT_EQ(RunBuffer("WAIT 10000;x\n"), std::vector<std::string>{"x"});
	EXPECT_TRUE(RunBuffer("y\n").empty());
}

// The terminal console draws its prompt once the context has nothing left
// to do: a queued command, one being run and a wait all hold it back.
TEST_F(CommandBuffer, WorkIsPendingUntilCommandsAndWaitsAreDone)
{
	using namespace std::chrono;
	auto runUntilIdle = [this](milliseconds limit) {
		auto deadline = steady_clock::now() + limit;
		while (console::HasPendingWork(context.GetRef()) && steady_clock::now() < deadline)
		{
			context->ExecuteBuffer();
			std::this_thread::sleep_for(milliseconds(2));
		}
		return !console::HasPendingWork(context.GetRef());
	};
	// Text printed by earlier tests may still be on its way out.
	ASSERT_TRUE(runUntilIdle(seconds(5)));

	bool pendingWhileRunning = false;
	ConsoleCommand probe(context, "probe", [&] { pendingWhileRunning = console::HasPendingWork(context.GetRef()); });
	context->AddToBuffer("probe\n");
	EXPECT_TRUE(console::HasPendingWork(context.GetRef())) << "a queued command";
	context->ExecuteBuffer();
	EXPECT_TRUE(pendingWhileRunning) << "the command being run";
	ASSERT_TRUE(runUntilIdle(seconds(5)));

	auto waitRan = steady_clock::now();
	RunBuffer("wait 100\n");
	EXPECT_TRUE(console::HasPendingWork(context.GetRef())) << "a wait that is not over";
	ASSERT_TRUE(runUntilIdle(seconds(5)));
	// The wait counts whole milliseconds, so it may end up to 1 ms early.
	EXPECT_GE(steady_clock::now() - waitRan, milliseconds(99));
}

TEST_F(CommandBuffer, CommandsMayAppendToTheBufferWhileItRuns)
{
	ConsoleCommand again(context, "again", [this] { context->AddToBuffer("appended\n"); });
	EXPECT_TRUE(RunBuffer("again\n").empty());
	EXPECT_EQ(RunBuffer(""), std::vector<std::string>{"appended"});
}

TEST(SplitCommands, CutsAsTheBufferDoesAndGoesPastWait)
{
	EXPECT_EQ(console::SplitCommands("a;wait 100;b \"x;y\"\nc {\"k\":\"1;2\"}\r\n"),
	          (std::vector<std::string>{"a", "wait 100", "b \"x;y\"", "c {\"k\":\"1;2\"}", ""}));
	EXPECT_TRUE(console::SplitCommands("").empty());
}
}
