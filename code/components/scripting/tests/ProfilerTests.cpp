// The profiler on a real resource manager: the frame countdown, the thread
// ids handed to resources and the runtimes asked to profile, the natives,
// and the `profiler` command with its sub-commands as an operator types
// them.

#include "ScriptingTestSupport.h"

#include "ProfilerComponent.h"
#include "ProfilerWorkers.h"
#include "ServerInstanceBase.h"
#include "ResourceEventComponent.h"
#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace ky::test
{
namespace
{
// Copies the records out, so a test can index them and keep them after the profiler has moved on.
std::vector<ProfilerEvent> Records(const ProfilerComponent& profiler)
{
	std::vector<ProfilerEvent> records;
	profiler.Get().ForEach([&records](const ProfilerEvent& event) { records.push_back(event); });
	return records;
}

int CountOf(const std::vector<ProfilerEvent>& records, ProfilerEventType type)
{
	return static_cast<int>(std::count_if(records.begin(), records.end(), [type](const ProfilerEvent& event) {
		return event.type == static_cast<int32_t>(type);
	}));
}

// What the console printed on "cmd" since the fixture started.
class CommandOutput
{
public:
	// The listener is added once per process, by the initialiser of the static. Each new object
	// only clears the text, and since all objects share it, making one also empties what an
	// earlier one would return.
	CommandOutput()
	{
		static bool listening = [] {
			CoreAddPrintListener([](std::string_view channel, const char* text) {
				if (channel == "cmd")
				{
					// Sub-commands may print from their own threads, so appending, clearing and
					// reading all take this lock.
					std::lock_guard lock(Mutex());
					Text() += text;
				}
			});
			return true;
		}();
		(void)listening;
		std::lock_guard lock(Mutex());
		Text().clear();
	}

	std::string Get() const
	{
		std::lock_guard lock(Mutex());
		return Text();
	}

	// The detached sub-commands print from their own thread.
	bool WaitFor(const std::string& fragment) const
	{
		// Looks for the fragment every 5 ms for up to ten seconds. It answers false on a timeout
		// instead of failing, so callers wrap it in an assertion.
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (std::chrono::steady_clock::now() < deadline)
		{
			if (Get().find(fragment) != std::string::npos)
			{
				return true;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return false;
	}

private:
	// The listener belongs to no object, so the lock and the text are statics, created on first
	// use.
	static std::mutex& Mutex()
	{
		static std::mutex mutex;
		return mutex;
	}
	static std::string& Text()
	{
		static std::string text;
		return text;
	}
};

class Profiler : public testing::Test
{
protected:
	// Every test gets its own manager, and with it a profiler that has recorded nothing yet.
	void SetUp() override
	{
		m_manager = MakeManager();
		m_profiler = m_manager->GetComponent<ProfilerComponent>();
	}

	// As typed on the server console.
	void Run(const std::string& line)
	{
		// The principal is in force until the end of Run, so the command executes with the
		// console's rights.
		se::ScopedPrincipal console(se::Principal{"system.console"});
		console::GetDefaultContext()->ExecuteSingleCommand(line);
	}

	void Tick(int count)
	{
		for (int i = 0; i < count; ++i)
		{
			m_manager->Tick();
		}
	}

	CommandOutput m_output;
	fwRefContainer<ResourceManager> m_manager;
	fwRefContainer<ProfilerComponent> m_profiler;
};

// A count of 3 over five ticks gives three whole frames, and the last two ticks add nothing.
// Counts of 0 and -5 do not end the recording, so all five ticks are in it.
TEST_F(Profiler, CountsFramesDownAndStopsOnlyWhenTheCountReachesZero)
{
	struct Case
	{
		int32_t frames;
		int ticks;
		bool recordingAfter;
		int beginTicks;
		int endTicks;
	};
	for (const Case& c : {Case{1, 4, false, 1, 1}, Case{3, 5, false, 3, 3}, Case{0, 5, true, 5, 5},
	                      Case{-5, 5, true, 5, 5}})
	{
		SCOPED_TRACE(c.frames);
		m_profiler->StartRecording(c.frames, {});
		Tick(c.ticks);
		EXPECT_EQ(m_profiler->IsRecording(), c.recordingAfter);
		auto records = Records(*m_profiler);
		EXPECT_EQ(CountOf(records, ProfilerEventType::BeginTick), c.beginTicks);
		EXPECT_EQ(CountOf(records, ProfilerEventType::EndTick), c.endTicks);
		// Ends the recordings that had no limit, so that the next case starts from a stopped
		// profiler.
		m_profiler->StopRecording();
	}
}

// The tick's scope lies inside the frame's begin and end, on a different track. The stop comes
// after the EndTick is recorded, so the last frame is complete.
TEST_F(Profiler, OneFrameRecordsTheWholeTickAndSaysItStopped)
{
	m_profiler->StartRecording(1, {});
	Tick(1);
	auto records = Records(*m_profiler);
	ASSERT_EQ(records.size(), 4u);
	EXPECT_EQ(records[0].type, int32_t(ProfilerEventType::BeginTick));
	EXPECT_EQ(records[0].threadId, kFrameTrack);
	EXPECT_EQ(records[1].type, int32_t(ProfilerEventType::EnterScope));
	EXPECT_EQ(records[1].name, "Resource Manager Tick");
	EXPECT_EQ(records[1].threadId, kMainScriptTrack);
	EXPECT_EQ(records[2].type, int32_t(ProfilerEventType::ExitScope));
	EXPECT_EQ(records[2].threadId, kMainScriptTrack);
	EXPECT_EQ(records[3].type, int32_t(ProfilerEventType::EndTick));
	// The message is printed although no command was typed, because the countdown itself ended the
	// recording.
	EXPECT_EQ(m_output.Get(), "Stopped the recording\n");
	EXPECT_FALSE(g_recordProfilerTime);
}

TEST_F(Profiler, KeepsTheLastRecordingAfterAStopAndStartsTheNextOneEmpty)
{
	m_profiler->StartRecording(-1, {});
	Tick(2);
	m_profiler->StopRecording();
	size_t kept = Records(*m_profiler).size();
	EXPECT_GT(kept, 0u);
	Tick(2);
	// Ticks after the stop add nothing, so the kept recording does not grow.
	EXPECT_EQ(Records(*m_profiler).size(), kept);
	m_profiler->StartRecording(-1, {});
	// The old records are dropped by the start itself, before any tick.
	EXPECT_THAT(Records(*m_profiler), IsEmpty());
}

class ProfiledResources : public Profiler
{
protected:
	void SetUp() override
	{
		Profiler::SetUp();
		// Both resources run the same script from one folder, so they differ only in name and in
		// the order they are ticked.
		m_folder.Write("main.fake", "register ping\n");
		for (const char* name : {"alpha", "beta"})
		{
			m_resources.push_back(AddResource(m_manager.GetRef(), name, m_folder.Path(), {{"server_script", "main.fake"}}));
			ASSERT_TRUE(m_resources.back()->Start());
		}
		// Drops what the fake runtimes reported while starting, so the tests see only reports
		// about profiling.
		Reports().clear();
	}

	// Copies the threads into a map sorted by name, so the comparison does not depend on the order
	// in which the profiler holds them.
	std::map<std::string, std::tuple<int, bool>> Threads()
	{
		std::map<std::string, std::tuple<int, bool>> threads;
		for (const auto& [name, thread] : m_profiler->Threads())
		{
			threads[name] = thread;
		}
		return threads;
	}

	ScratchFolder m_folder{"scripting-test"};
	std::vector<fwRefContainer<Resource>> m_resources;
};

// Ids start at 3, after the main script track's 2, and are given in the order the resources first
// run, afresh for each recording. A resource the filter leaves out still takes an id: with the
// filter "beta", alpha gets 3 and beta is profiled as 4.
TEST_F(ProfiledResources, GivesEveryTickingResourceOneIdAndProfilesOnlyThoseTheFilterNames)
{
	struct Case
	{
		std::string filter;
		bool alphaMatched;
		bool betaMatched;
		std::vector<std::string> profiled;
	};
	for (const Case& c : {Case{"*", true, true, {"alpha profile 3", "beta profile 4"}},
	                      Case{"beta", false, true, {"beta profile 4"}}, Case{"nobody", false, false, {}}})
	{
		SCOPED_TRACE(c.filter);
		Reports().clear();
		m_profiler->StartRecording(-1, c.filter);
		m_resources[0]->Tick([] {});
		m_resources[1]->Tick([] {});
		// Alpha's second tick must neither give it a new id nor ask its runtime to profile again.
		m_resources[0]->Tick([] {});
		EXPECT_EQ(Threads(), (std::map<std::string, std::tuple<int, bool>>{
		                         {"alpha", {3, c.alphaMatched}}, {"beta", {4, c.betaMatched}}}));
		EXPECT_THAT(ReportsContaining(" profile "), ElementsAreArray(c.profiled));
		m_profiler->StopRecording();
		// Only the runtimes that were asked to profile are told to stop, once each.
		EXPECT_EQ(ReportsContaining("profile stop").size(), c.profiled.size());
	}
}

TEST_F(ProfiledResources, AResourceSeenFirstThroughAnEventKeepsItsIdWhenItTicks)
{
	m_profiler->StartRecording(-1, "*");
	auto events = m_manager->GetComponent<ResourceEventManagerComponent>();
	// The event reaches beta before either resource has ticked, so beta gets 3 and alpha 4. The
	// payload byte 90 is an empty MessagePack array, meaning no arguments.
	events->TriggerEvent("ping", "\x90", "", m_resources[1]->GetComponent<ResourceEventComponent>().GetRef());
	m_resources[1]->Tick([] {});
	m_resources[0]->Tick([] {});
	EXPECT_EQ(Threads(), (std::map<std::string, std::tuple<int, bool>>{{"beta", {3, true}}, {"alpha", {4, true}}}));
	auto records = Records(*m_profiler);
	// Only the first two records, those of the event, are checked exactly. The later ticks may add
	// more.
	ASSERT_GE(records.size(), 2u);
	EXPECT_EQ(records[0].type, int32_t(ProfilerEventType::EnterResource));
	EXPECT_EQ(records[0].name, "beta");
	EXPECT_EQ(records[0].why, "event:ping");
	EXPECT_EQ(records[1].type, int32_t(ProfilerEventType::ExitResource));
}

TEST_F(ProfiledResources, StopOfAScriptRecordingWaitsForTheEndOfTheFrame)
{
	// The limit of 100 frames is far beyond the two ticks here, so only the stop command can end
	// the recording.
	Run("profiler resource * 100");
	Tick(1);
	Run("profiler record stop");
	// The command only marks the recording as stopping. The end of the next tick finishes it, so
	// that tick is recorded too and two EndTicks are found.
	EXPECT_TRUE(m_profiler->IsScriptStopping());
	Tick(1);
	EXPECT_FALSE(m_profiler->IsRecording());
	EXPECT_EQ(m_output.Get(), "Started recording\nStopping the recording\nStopped the recording\n");
	EXPECT_EQ(CountOf(Records(*m_profiler), ProfilerEventType::EndTick), 2);
}

// Calls made before the recording leave no trace. An exit without an enter is still recorded,
// since pairing them is left to the readers of the records.
TEST_F(Profiler, NativesRecordScopesOnlyWhileRecording)
{
	// The native gets a pointer to the characters, so the string has to stay alive across the
	// calls.
	std::string scope = "work";
	auto isRecording = [] { return CallNative("PROFILER_IS_RECORDING").slots[0]; };
	CallNative("PROFILER_ENTER_SCOPE", {Slot(scope.c_str())});
	CallNative("PROFILER_EXIT_SCOPE");
	EXPECT_EQ(isRecording(), 0u);
	EXPECT_THAT(Records(*m_profiler), IsEmpty());

	m_profiler->StartRecording(-1, {});
	CallNative("PROFILER_EXIT_SCOPE");
	CallNative("PROFILER_ENTER_SCOPE", {Slot(scope.c_str())});
	CallNative("PROFILER_EXIT_SCOPE");
	EXPECT_EQ(isRecording(), 1u);
	auto records = Records(*m_profiler);
	ASSERT_EQ(records.size(), 3u);
	EXPECT_EQ(records[0].type, int32_t(ProfilerEventType::ExitScope));
	EXPECT_EQ(records[1].type, int32_t(ProfilerEventType::EnterScope));
	EXPECT_EQ(records[1].name, "work");
	for (const ProfilerEvent& record : records)
	{
		EXPECT_EQ(record.threadId, kMainScriptTrack);
		EXPECT_EQ(record.heapSize, 0);
	}
	// A null name throws instead of being recorded as empty.
	EXPECT_THROW(CallNative("PROFILER_ENTER_SCOPE", {0}), std::runtime_error);
}

TEST_F(Profiler, NativesKeepTheProfilerOfTheirFirstCall)
{
	std::string scope = "first";
	// Nothing is recorded yet. The call only ties the natives to this test's profiler before a
	// second manager exists.
	CallNative("PROFILER_ENTER_SCOPE", {Slot(scope.c_str())});
	fwRefContainer<ResourceManager> second = MakeManager();
	auto secondProfiler = second->GetComponent<ProfilerComponent>();
	m_profiler->StartRecording(-1, {});
	secondProfiler->StartRecording(-1, {});
	CallNative("PROFILER_ENTER_SCOPE", {Slot(scope.c_str())});
	// Both profilers are recording, yet the scope lands in the first one alone.
	EXPECT_EQ(Records(*m_profiler).size(), 1u);
	EXPECT_THAT(Records(*secondProfiler), IsEmpty());
}

// The lines run in order on one profiler, so the recordingAfter of one case is the starting state
// of the next. Adding or moving a case changes what the later ones meet.
TEST_F(ProfiledResources, SubCommandsAnswerAsTheOperatorTypesThem)
{
	struct Case
	{
		std::string line;
		std::string printed;
		bool recordingAfter;
	};
	// 4294967298 is 2^32 + 2 and would pass as 2 if it were cut to 32 bits, and -2147483649 is one
	// below the smallest 32-bit integer. Leading digits are enough, so "12abc" records 12 frames.
	// Stopping a `record` recording takes effect at once, while the final stop of a `resource`
	// recording waits for a tick that does not come here.
	const Case cases[] = {
	    {"profiler record stop", "", false},
	    {"profiler resource stop", "No active recording\n", false},
	    {"profiler resource x", "", false},
	    {"profiler record soon", "Invalid argument to `profiler record` expected 'start', 'stop' or an integer\n",
	     false},
	    {"profiler record 4294967298", "Invalid argument to `profiler record` expected 'start', 'stop' or an integer\n",
	     false},
	    {"profiler record -2147483649", "Invalid argument to `profiler record` expected 'start', 'stop' or an integer\n",
	     false},
	    {"profiler resource alpha 99999999999", "Expected frame integer value\n", false},
	    {"profiler resource alpha many", "Expected frame integer value\n", false},
	    {"profiler resource missing 10", "Couldn't find resource missing.\n", false},
	    {"profiler resource Alpha 10", "Couldn't find resource Alpha.\n", false},
	    {"profiler nothing", "`profiler nothing` not found. See `profiler help` for available commands\n", false},
	    {"profiler load file.bin", "No such command load.\n", false},
	    {"profiler status 1", "Argument count mismatch (passed 1, wanted 0)\n", false},
	    {"profiler a b c d", "Argument count mismatch", false},
	    {"profiler status", "Recording: No\nBuffer: 0 events over 0 frames\n", false},
	    {"profiler record 12abc", "Started recording\n", true},
	    {"profiler record 5", "A recording is already taking place\n", true},
	    {"profiler status", "Recording: Yes (12)\nBuffer: 0 events over 0 frames\n", true},
	    {"profiler record stop", "Stopped the recording\n", false},
	    {"profiler record start", "Started recording\n", true},
	    {"profiler status", "Recording: Yes\n", true},
	    {"profiler resource stop", "Stopped the recording\n", false},
	    {"profiler resource alpha \"\"", "Started recording\n", true},
	    {"profiler resource stop", "Stopping the recording\n", true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.line);
		// A new object empties the shared text, so each case sees only its own output.
		CommandOutput output;
		Run(c.line);
		EXPECT_THAT(output.Get(), HasSubstr(c.printed));
		// Any output contains the empty string, so silence needs a check of its own.
		if (c.printed.empty())
		{
			EXPECT_EQ(output.Get(), "");
		}
		EXPECT_EQ(m_profiler->IsRecording(), c.recordingAfter);
	}
	// The last recording was started with an empty frame count, which means no limit.
	EXPECT_EQ(m_profiler->GetFrames(), -1);
}

// The names are sorted, and a command is listed once for each registered form. That is why
// `resource` (one or two arguments) and `view` (none or one) appear twice.
TEST_F(Profiler, HelpListsEveryRegisteredSubCommandInTableOrderOfNames)
{
	Run("profiler");
	EXPECT_EQ(m_output.Get(), "profiler dump\n"
	                          "profiler help\n"
	                          "profiler record start | <frames> | stop\n"
	                          "profiler resource <resource, frames> | stop\n"
	                          "profiler resource <resource, frames> | stop\n"
	                          "profiler save <filename>\n"
	                          "profiler saveJSON <filename>\n"
	                          "profiler status\n"
	                          "profiler view [filename]\n"
	                          "profiler view [filename]\n");
}

TEST_F(Profiler, DumpAndViewRefuseWhileRecordingAndAFailedViewOfAFileSaysWhy)
{
	ScratchFolder folder("scripting-test");
	// The data promises a map of three entries but ends after the first key, so reading it fails.
	folder.Write("damaged.bin", "\x83\xa5ticks");
	m_profiler->StartRecording(-1, {});
	Run("profiler dump");
	// Sub-commands run on their own threads. Waiting for each answer makes sure the refusal was
	// decided while the recording was still on.
	ASSERT_TRUE(m_output.WaitFor("Cannot dump: profiler is active.\n"));
	Run("profiler view");
	ASSERT_TRUE(m_output.WaitFor("Cannot view: profiler is active.\n"));
	// Viewing a file is not refused during a recording. It gets as far as reading the file and
	// fails there.
	Run("profiler view " + folder.Path() + "/damaged.bin");
	ASSERT_TRUE(m_output.WaitFor("profiler view failed: "));
	std::atomic<int> viewed{0};
	m_profiler->OnViewProfile.Connect([&viewed](const nlohmann::json&) { ++viewed; });
	Run("profiler view " + folder.Path() + "/missing.bin");
	m_profiler->StopRecording();
	Run("profiler view");
	// Every sub-command's thread is over once its owner has joined it.
	ProfilerCommandWorkers().WaitForAll();
	// Only the last view, after the stop, reached the viewers. The views of the damaged and the
	// missing file did not. The count and the output are read after the workers are done, so
	// neither can still change.
	EXPECT_EQ(viewed, 1);
	EXPECT_THAT(m_output.Get(), HasSubstr("profiler view failed: could not open " + folder.Path() + "/missing.bin\n"));
	EXPECT_THAT(m_output.Get(), HasSubstr("Building profile results\n"));
}

class StandInInstance : public ServerInstanceBase
{
public:
	const std::string& GetRootPath() override { return m_root; }

private:
	std::string m_root = "/";
};

// A viewer that holds its view until it is let go, as a slow viewer would.
struct HeldView
{
	std::mutex mutex;
	std::condition_variable changed;
	bool entered = false;
	bool released = false;
	bool finished = false;

	// Announces that the view is running, then sleeps until it is released. After ten seconds it
	// goes on anyway, so a failed test does not hang. finished is set in both cases, under the
	// lock.
	void Hold()
	{
		std::unique_lock lock(mutex);
		entered = true;
		changed.notify_all();
		changed.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
		finished = true;
	}

	bool WaitUntilEntered()
	{
		std::unique_lock lock(mutex);
		// The condition is checked before sleeping, so a view that entered earlier is noticed at
		// once.
		return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
	}

	void Release()
	{
		std::lock_guard lock(mutex);
		released = true;
		changed.notify_all();
	}
};

// The view runs on a worker thread and is held there, so it can finish only if the quit waits
// between its first and its last handler.
TEST_F(Profiler, QuitReturnsOnlyOnceARunningViewHasReachedItsViewers)
{
	auto instance = MakeRef<StandInInstance>();
	ServerInstanceBase::OnServerCreate(instance.GetRef());
	HeldView view;
	m_profiler->OnViewProfile.Connect([&view](const nlohmann::json&) {
		view.Hold();
		return true;
	});
	// The first handler of the quit lets the view go; the last one sees
	// whether the quit waited for it.
	bool finishedWhenQuitEnded = false;
	instance->OnQuitRequested.Connect(
	    [&view](const std::string&) {
		    view.Release();
		    return true;
	    },
	    INT_MIN);
	instance->OnQuitRequested.Connect(
	    [&](const std::string&) {
		    // finished is written by the view's thread, so it is read under the same lock.
		    std::lock_guard lock(view.mutex);
		    finishedWhenQuitEnded = view.finished;
		    return true;
	    },
	    INT_MAX);
	Run("profiler view");
	// The quit must not begin before the view is running, or there would be nothing to wait for.
	ASSERT_TRUE(view.WaitUntilEntered());
	instance->OnQuitRequested("Quit command executed.");
	EXPECT_TRUE(finishedWhenQuitEnded);
}

// Let go by the process's exit, which the view still running must outlast.
HeldView* g_viewAtExit = nullptr;
// Keeps the view busy well after it has been released, so that the exit overtakes it unless
// something waits.
constexpr int kLongViewLines = 2000;

TEST_F(Profiler, AProcessExitingDuringAViewEndsCleanlyAfterTheViewIsDone)
{
	// In this style the child process runs the test program again from the start, instead of going
	// on from a fork of a process that may have other threads.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The block runs in the child. The parent checks for exit code 0 and looks for the final text
	// in the child's error output.
	EXPECT_EXIT(
	    {
		    g_viewAtExit = new HeldView();
		    m_profiler->OnViewProfile.Connect([this](const nlohmann::json&) {
			    // The HeldView is made with new and not deleted, so it still exists while the exit
			    // destroys static objects.
			    g_viewAtExit->Hold();
			    // A long view, still using the profiler and the console after
			    // the exit began.
			    for (int line = 0; line < kLongViewLines; ++line)
			    {
				    console::Printf("cmd", "view line %d while %s\n", line, m_profiler->IsRecording() ? "recording" : "idle");
			    }
			    // Printed after all the lines, and to stderr because that is the stream the
			    // expectation reads. A view cut short by the exit would leave it out.
			    std::fprintf(stderr, "viewed while %s\n", m_profiler->IsRecording() ? "recording" : "idle");
			    return true;
		    });
		    Run("profiler view");
		    if (!g_viewAtExit->WaitUntilEntered())
		    {
			    // Leaves at once, without exit handlers or static destructors. The code 2 fails
			    // the expectation instead of letting the test pass without a running view.
			    std::_Exit(2);
		    }
		    // Registered after the worker's owner, so it runs before the
		    // owner is destroyed.
		    std::atexit([] { g_viewAtExit->Release(); });
		    std::exit(0);
	    },
	    testing::ExitedWithCode(0), "viewed while idle\n");
}
}
}
