// The runtime under the server profiler: SetupProfiler and ShutdownProfiler
// move it through its states at the profiler steps, and while its lmprof
// state runs every Lua function and coroutine becomes a scope on the
// resource's own profiler track.

#include "LuaTestSupport.h"

#include "ProfilerComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using testing::Contains;

namespace ky::test
{
namespace
{
// Runs a worker resource that prints "pass" once per loop, drives its runtime through
// IScriptProfiler and reads the recorded events back from the manager's ProfilerComponent, sorted
// out by track number. Setup and shutdown are only requests that take effect at a later profiler
// step, so a test makes a request and then calls Passes to let ticks go by. SetUp has already
// started the recording when a test begins.
constexpr int32_t kTrack = 7;

// Each function here serves a check: leaf and named_work must appear by name, and the function
// called on the spot has none. The semicolon before it keeps Lua from reading the parenthesis as a
// further call on named_work's result. "pass" is printed after the work, so a counted pass has
// made all its calls.
const char* kWorker = R"(
	local function leaf() return 1 end
	function named_work() return leaf() + leaf() end
	Ostra.CreateThread(function()
		while true do
			named_work()
			;(function() end)()
			print("pass")
			Ostra.Wait(0)
		end
	end)
)";

class LuaScriptProfiling : public testing::Test
{
protected:
	void SetUp() override
	{
		m_resource = m_world.AddLuaResource("worker", kWorker);
		ASSERT_TRUE(m_resource->Start());
		ASSERT_EQ(m_world.LuaRuntimeOf(m_resource.GetRef()).As(&m_runtime), KY_S_OK);
		m_profiler = m_world.Manager()->GetComponent<ProfilerComponent>();
		m_profiler->StartRecording(-1, {});
	}

	// Ticks until the worker passed its loop `count` more times; no tick for
	// a count of 0.
	void Passes(int count)
	{
		// Returning without a tick lets the next request meet the runtime in exactly the state the
		// last one left.
		if (count == 0)
		{
			return;
		}
		// The goal is relative to what is already printed, because the channel still holds the
		// output of earlier passes.
		size_t want = Count("pass") + count;
		ASSERT_TRUE(m_world.TickUntil([&] { return Count("pass") >= want; }));
	}

	static size_t Count(const std::string& text)
	{
		std::string printed = PrintedOn("script:worker");
		size_t count = 0;
		for (size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1))
		{
			++count;
		}
		return count;
	}

	std::vector<ProfilerEvent> TrackRecords(int32_t track)
	{
		std::vector<ProfilerEvent> records;
		m_profiler->Get().ForEach([&](const ProfilerEvent& event) {
			if (event.threadId == track)
			{
				records.push_back(event);
			}
		});
		return records;
	}

	// Declared first and so destroyed last, after the references to the resource, its runtime and
	// the profiler are gone.
	LuaTestWorld m_world;
	fwRefContainer<Resource> m_resource;
	OMPtr<IScriptProfiler> m_runtime;
	fwRefContainer<ProfilerComponent> m_profiler;
};

TEST_F(LuaScriptProfiling, MovesThroughItsStatesAtTheProfilerSteps)
{
	struct Step
	{
		const char* what;
		std::function<result_t(IScriptProfiler*)> call;
		int passes;
		result_t expected;
	};
	// The order matters, as each step starts from the state left by the one before. Track 5 is
	// replaced by 7 before any tick, 7 runs from the first pass, 9 is refused twice, and 11 is
	// shut down before it could start. Hence only track 7 may hold records at the end.
	const Step steps[] = {
	    {"a request before any step can be repeated", [](IScriptProfiler* p) { return p->SetupProfiler(nullptr, 5); },
	     0, KY_S_OK},
	    {"the second request replaces the id", [](IScriptProfiler* p) { return p->SetupProfiler(nullptr, kTrack); },
	     1, KY_S_OK},
	    {"a running profile refuses another", [](IScriptProfiler* p) { return p->SetupProfiler(nullptr, 9); }, 0,
	     KY_E_INVALIDARG},
	    {"shutdown while running waits for the next step", [](IScriptProfiler* p) { return p->ShutdownProfiler(); },
	     0, KY_S_OK},
	    {"still running until that step", [](IScriptProfiler* p) { return p->SetupProfiler(nullptr, 9); }, 2,
	     KY_E_INVALIDARG},
	    {"torn down after it", [](IScriptProfiler* p) { return p->SetupProfiler(nullptr, 11); }, 0, KY_S_OK},
	    {"a request shut down before any step goes straight to idle",
	     [](IScriptProfiler* p) { return p->ShutdownProfiler(); }, 2, KY_S_OK},
	};
	for (const Step& step : steps)
	{
		SCOPED_TRACE(step.what);
		EXPECT_EQ(step.call(m_runtime.GetRef()), step.expected);
		Passes(step.passes);
	}
	EXPECT_TRUE(TrackRecords(5).empty());
	EXPECT_FALSE(TrackRecords(kTrack).empty());
	EXPECT_TRUE(TrackRecords(11).empty());
}

TEST_F(LuaScriptProfiling, RecordsEveryFunctionAndCoroutineAsBalancedScopesOnTheResourceTrack)
{
	ASSERT_EQ(m_runtime->SetupProfiler(nullptr, kTrack), KY_S_OK);
	Passes(4);
	m_runtime->ShutdownProfiler();
	// The shutdown is carried out at a later step, so this pass comes before the recording stops;
	// otherwise scopes could still be open at the end.
	Passes(1);
	m_profiler->StopRecording();

	auto records = TrackRecords(kTrack);
	std::vector<std::string> names;
	// Exits close the innermost open scope; a coroutine's scope ("Thread")
	// carries its own memory figure, functions only every sixteenth.
	std::vector<std::string> open;
	bool unbalanced = false;
	int withMemory = 0;
	int functionEvents = 0;
	for (const ProfilerEvent& record : records)
	{
		std::string scope;
		if (record.type == int32_t(ProfilerEventType::EnterScope))
		{
			names.push_back(record.name);
			open.push_back(record.name);
			scope = record.name;
		}
		else if (open.empty())
		{
			// An exit with nothing open. The scope name stays empty, so the record is counted
			// among the function events.
			unbalanced = true;
		}
		else
		{
			// The exit is credited to the scope it closes, so both ends of a coroutine's scope
			// stay out of the function count.
			scope = open.back();
			open.pop_back();
		}
		if (scope != "Thread")
		{
			++functionEvents;
			withMemory += record.heapSize != 0 ? 1 : 0;
		}
		EXPECT_TRUE(record.why.empty());
	}
	EXPECT_FALSE(unbalanced);
	EXPECT_TRUE(open.empty());
	EXPECT_THAT(names, Contains("named_work"));
	EXPECT_THAT(names, Contains("leaf"));
	EXPECT_THAT(names, Contains("Thread"));
	// The anonymous function has no name.
	EXPECT_THAT(names, Contains("?"));
	EXPECT_GE(withMemory, 1);
	// The 2 allows for rounding at the ends: 40 function events may carry at most 40 / 16 + 2 = 4
	// memory figures.
	EXPECT_LE(withMemory, functionEvents / 16 + 2);
	// Times are relative to the recording's start, like the profiler's own.
	for (const ProfilerEvent& record : records)
	{
		EXPECT_LT(record.time, uint64_t(60'000'000));
	}
}

// No SetupProfiler call is made here: the thread scopes on the main script track depend on the
// recording alone.
TEST_F(LuaScriptProfiling, ThreadScopesCarryTheThreadNameOnlyWhileRecording)
{
	Passes(2);
	auto scopes = TrackRecords(kMainScriptTrack);
	std::vector<std::string> names;
	for (const ProfilerEvent& record : scopes)
	{
		if (record.type == int32_t(ProfilerEventType::EnterScope))
		{
			names.push_back(record.name);
		}
	}
	EXPECT_THAT(names, Contains(testing::StartsWith("thread @worker/main.lua[")));
	m_profiler->StopRecording();
	// One tick lets the stop take hold before the count is taken; the two passes after it must add
	// nothing.
	m_world.Tick();
	size_t kept = TrackRecords(kMainScriptTrack).size();
	Passes(2);
	EXPECT_EQ(TrackRecords(kMainScriptTrack).size(), kept);
}
}
}
