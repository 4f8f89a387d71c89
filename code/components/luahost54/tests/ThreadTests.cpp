// Script threads: waiting and resuming on the host's bookmark ticks, the
// report of a failed thread, await continuations, and the guards that keep
// a script from tearing down a live coroutine or the C stack.

#include "LuaTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

using testing::HasSubstr;
using testing::Not;

namespace ky::test
{
namespace
{
using Clock = std::chrono::steady_clock;

// Starts a small resource per test, ticks the world by hand and tells from the printed text when
// each thread ran. A thread made with CreateThreadNow runs up to its first yield at once, so its
// output is there right after Start, while threads from CreateThread and SetTimeout need ticks.
// Tests about order count single ticks; tests about real delays use TickUntil and a steady clock.
TEST(LuaThreads, WaitResumesTheThreadAfterItsDelay)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("waiter", R"(
		Ostra.CreateThread(function()
			print("before")
			Ostra.Wait(200)
			print("after")
		end)
	)");
	ASSERT_TRUE(resource->Start());
	ASSERT_TRUE(world.TickUntil([] { return PrintedOn("script:waiter").find("before") != std::string::npos; }));
	// Taken only after the tick that printed "before" has ended, so part of the 200 ms may already
	// have passed. The limit of 190 allows for that.
	auto started = Clock::now();
	ASSERT_TRUE(world.TickUntil([] { return PrintedOn("script:waiter").find("after") != std::string::npos; }));
	EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(190));
}

TEST(LuaThreads, WaitWithZeroNilOrNegativeIsDueAtTheNextTicks)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("quick", R"(
		Ostra.CreateThreadNow(function()
			Ostra.Wait(0) print("zero")
			Ostra.Wait() print("nil")
			Ostra.Wait(-5) print("negative")
		end)
	)");
	ASSERT_TRUE(resource->Start());
	// Even a wait of zero gives up control, so nothing may be printed during Start. The three
	// waits then get one tick each.
	EXPECT_EQ(PrintedOn("script:quick"), "");
	world.Tick();
	world.Tick();
	world.Tick();
	EXPECT_EQ(PrintedOn("script:quick"), "zero\nnil\nnegative\n");
}

// Only a wait time puts a thread back on the schedule. A thread that yields true, a string or
// nothing at all is parked, and no number of ticks wakes it.
TEST(LuaThreads, YieldingOtherValuesLeavesTheThreadSuspended)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("parked", R"(
		Ostra.CreateThreadNow(function() coroutine.yield(true) print("woke") end)
		Ostra.CreateThreadNow(function() coroutine.yield("later") print("woke") end)
		Ostra.CreateThreadNow(function() coroutine.yield() print("woke") end)
	)");
	ASSERT_TRUE(resource->Start());
	for (int i = 0; i < 5; ++i)
	{
		world.Tick();
	}
	EXPECT_THAT(PrintedOn("script:parked"), Not(HasSubstr("woke")));
}

// The empty function has finished when the call returns, giving false; the second thread is still
// in its wait, giving true.
TEST(LuaThreads, CreateThreadNowSaysWhetherTheThreadIsSuspended)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("now", R"(
		print(Ostra.CreateThreadNow(function() end))
		print(Ostra.CreateThreadNow(function() Ostra.Wait(10) end))
	)");
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:now"), "false\ntrue\n");
}

TEST(LuaThreads, SetTimeoutStartsTheThreadAfterTheDelay)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("timeout", R"(
		Ostra.SetTimeout(100, function() print("fired") end)
	)");
	// Taken before Start, so the measured time covers the whole delay, which begins when the
	// script calls SetTimeout.
	auto started = Clock::now();
	ASSERT_TRUE(resource->Start());
	// A tick right after Start comes well before the 100 ms are over and must not start the thread
	// early.
	world.Tick();
	EXPECT_EQ(PrintedOn("script:timeout"), "");
	ASSERT_TRUE(world.TickUntil([] { return PrintedOn("script:timeout") == "fired\n"; }));
	EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(95));
}

TEST(LuaThreads, AFailedThreadPrintsTheScriptErrorAndItsTrace)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("broken", "local function explode()\n\terror('boom')\nend\nexplode()\n");
	// Start still succeeds: an error in the main chunk is printed and does not fail the resource.
	// The error call stands on the second line of the source, hence main.lua:2.
	ASSERT_TRUE(resource->Start());
	std::string printed = PrintedOn("script:broken");
	EXPECT_THAT(printed, HasSubstr("^1SCRIPT ERROR: @broken/main.lua:2: boom^7\n"));
	EXPECT_THAT(printed, HasSubstr("explode"));
}

// The text comes from __tostring where that works. An object that yields no string is shown by a
// fixed text, and an error raised inside __tostring must not get out of the report.
TEST(LuaThreads, AnErrorObjectIsShownThroughItsToString)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("objects", R"(
		Ostra.CreateThreadNow(function() error(setmetatable({}, { __tostring = function() return "custom" end })) end)
		Ostra.CreateThreadNow(function() error({}) end)
		Ostra.CreateThreadNow(function() error(setmetatable({}, { __tostring = function() error("worse") end })) end)
	)");
	ASSERT_TRUE(resource->Start());
	std::string printed = PrintedOn("script:objects");
	EXPECT_THAT(printed, HasSubstr("SCRIPT ERROR: custom^7"));
	EXPECT_THAT(printed, HasSubstr("SCRIPT ERROR: error object is not a string^7"));
}

// The thread fails after its wait, so the failure happens inside the tick. Closing the dead
// coroutine then runs __close, which raises an error of its own; it must be reported beside the
// first one and not replace it. Level 0 keeps the file position out of both messages.
TEST(LuaThreads, ClosingVariablesOfAFailedThreadReportsTheirOwnError)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("closing", R"(
		Ostra.CreateThreadNow(function()
			local guard <close> = setmetatable({}, { __close = function() error("while closing", 0) end })
			Ostra.Wait(0)
			error("first", 0)
		end)
	)");
	ASSERT_TRUE(resource->Start());
	world.Tick();
	std::string printed = PrintedOn("script:closing");
	EXPECT_THAT(printed, HasSubstr("^1SCRIPT ERROR: first^7\n"));
	EXPECT_THAT(printed, HasSubstr("^1Error while closing to-be-closed variables: while closing^7\n"));
}

// The new thread waits for the next tick, so threads that keep creating others cannot hold up a
// single tick without end.
TEST(LuaThreads, ThreadsCreatedDuringATickStartAfterIt)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("spawner", R"(
		Ostra.CreateThreadNow(function()
			Ostra.Wait(0)
			Ostra.CreateThread(function() print("child") end)
			print("parent")
		end)
	)");
	ASSERT_TRUE(resource->Start());
	world.Tick();
	EXPECT_EQ(PrintedOn("script:spawner"), "parent\n");
	world.Tick();
	EXPECT_EQ(PrintedOn("script:spawner"), "parent\nchild\n");
}

TEST(LuaThreads, AwaitResumesOnceTheDeferredValueSettles)
{
	LuaTestWorld world;
	// The second thread awaits a deferred value that never settles and simply stays parked. The
	// rejection is due at 20 ms and the resolution at 50 ms, so once "got" is printed the failed
	// thread has reported too.
	auto resource = world.AddLuaResource("await", R"(
		local answer = Ostra.Deferred()
		Ostra.CreateThread(function() print("got", Ostra.Await(answer)) end)
		Ostra.CreateThread(function()
			local ok, err = pcall(Ostra.Await, Ostra.Deferred():next(function() end))
		end)
		Ostra.SetTimeout(50, function() answer:resolve(42, "x") end)
		local failed = Ostra.Deferred()
		Ostra.CreateThread(function() print("failed", pcall(Ostra.Await, failed)) end)
		Ostra.SetTimeout(20, function() failed:reject("nope") end)
	)");
	ASSERT_TRUE(resource->Start());
	ASSERT_TRUE(world.TickUntil([] { return PrintedOn("script:await").find("got") != std::string::npos; }));
	// A rejection surfaces as an error raised by Await, which pcall turns into false and the
	// reason. A resolution hands over all its values, here 42 and "x".
	EXPECT_THAT(PrintedOn("script:await"), HasSubstr("failed\tfalse\tnope\n"));
	EXPECT_THAT(PrintedOn("script:await"), HasSubstr("got\t42\tx\n"));
}

TEST(LuaThreads, AnAwaitContinuationResumesItsThreadAtMostOnce)
{
	LuaTestWorld world;
	// Yielding the sentinel resumes the thread at once with its continuation, and yield(false)
	// then parks it. The first continue() lets it print and finish; the second finds it used up.
	// The third comes when a new thread may sit in the same registry slot, and must not wake that
	// stranger.
	auto resource = world.AddLuaResource("twice", R"(
		local continue
		Ostra.CreateThreadNow(function()
			continue = coroutine.yield(Ostra.AwaitSentinel())
			coroutine.yield(false)
			print("resumed")
		end)
		Ostra.CreateThreadNow(function()
			continue()
			continue()
			-- A later thread reuses the finished thread's registry slot.
			Ostra.CreateThreadNow(function() coroutine.yield(false) print("stranger") end)
			continue()
		end)
	)");
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:twice"), "resumed\n");
}

// The continuation is called while its own thread is the one running. Resuming a running coroutine
// is impossible, so the call must return without effect and let the thread go on.
TEST(LuaThreads, AThreadCannotResumeItselfThroughItsContinuation)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("self", R"(
		Ostra.CreateThreadNow(function()
			local continue = coroutine.yield(Ostra.AwaitSentinel())
			continue()
			print("still running")
		end)
	)");
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:self"), "still running\n");
}

TEST(LuaThreads, DeeplyNestedThreadsFailWithAnErrorInsteadOfOverflowingTheStack)
{
	LuaTestWorld world;
	// Each CreateThreadNow runs its thread inside the call, so every level takes more of the C
	// stack and the recursion would never end by itself. At some depth a level must fail with a
	// Lua error, which is reported while the main chunk carries on to print "survived". The check
	// for depth > 10 shows that real nesting took place first.
	auto resource = world.AddLuaResource("deep", R"(
		local depth = 0
		local function nest()
			depth = depth + 1
			Ostra.CreateThreadNow(nest)
		end
		Ostra.CreateThreadNow(nest)
		print("survived", depth > 10)
	)");
	ASSERT_TRUE(resource->Start());
	EXPECT_THAT(PrintedOn("script:deep"), HasSubstr("survived\ttrue\n"));
	EXPECT_THAT(PrintedOn("script:deep"), HasSubstr("stack overflow"));
}
}
}
