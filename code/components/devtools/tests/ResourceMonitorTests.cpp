// The resource monitor against a real manager whose ticks and activations
// the test drives, with a stepped clock: activation nesting, ring history,
// warnings and the data table.

#include "MonitorClock.h"
#include "ResourceMemory.h"
#include "ResourceMonitor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace ky;

namespace
{
// Microseconds. Time moves only when a test calls Pass, so expected durations are exact sums of
// the steps.
int64_t g_now = 1000;

int64_t SteppedClock()
{
	return g_now;
}

// Declare it before the ResourceMonitor in a test: locals are destroyed in reverse order, so the
// manager and the stepped clock then outlast the monitor.
struct MonitorWorld
{
	fwRefContainer<ResourceManager> manager = test::MakeManager();

	MonitorWorld()
	{
		manager->MakeCurrent();
		monitor_clock::Replace(&SteppedClock);
		g_now = 1000;
	}

	~MonitorWorld() { monitor_clock::Replace(nullptr); }

	Resource* Started(const std::string& name)
	{
		auto resource = test::AddLoadedResource(manager.GetRef(), name);
		EXPECT_TRUE(resource->Start());
		return resource.GetRef();
	}

	// Raises the activation event directly, so a test can nest or unbalance activations without
	// running any script.
	void Enter(Resource* resource) { resource->OnEnterRuntime(); }
	void Leave(Resource* resource) { resource->OnLeaveRuntime(); }
	void Pass(int64_t micros) { g_now += micros; }

	// One tick in which `during` runs the activations.
	template<typename F>
	void Tick(F&& during)
	{
		// Connected for this one tick only. The handler holds `during` by reference and must be
		// gone before the call returns.
		uint64_t cookie = manager->OnTick.Connect([&] { during(); return true; }, -1000);
		manager->Tick();
		manager->OnTick.Disconnect(cookie);
	}
	void Tick() { manager->Tick(); }

	// The tuples are copied, but their histories are shared pointers to the rings. Looking up an
	// unlisted name with [] adds an empty tuple whose history is null, which Last must not be
	// given.
	std::map<std::string, ResourceData> Datas(ResourceMonitor& monitor)
	{
		std::map<std::string, ResourceData> byName;
		for (const auto& data : monitor.GetResourceDatas())
		{
			byName.emplace(std::get<0>(data), data);
		}
		return byName;
	}
};

// Lets texts be compared whatever the order of their lines. Each entry keeps its newline, repeated
// lines count separately, and empty text gives an empty set.
std::multiset<std::string> SortedLines(const std::string& text)
{
	std::multiset<std::string> lines;
	for (size_t start = 0; start < text.size();)
	{
		size_t end = text.find('\n', start);
		lines.insert(text.substr(start, end + 1 - start));
		start = end == std::string::npos ? text.size() : end + 1;
	}
	return lines;
}

// The last tick's value of a history.
int64_t Last(const std::shared_ptr<const TickMetrics<64, 200>>& ring)
{
	// Reads the slot of the current tick number, so call it after the tick has ended and pushed
	// its value.
	return ring->values[*ring->tickNumber % 200];
}
}

TEST(TickMetricsRing, ClearsTheSlotsOfSkippedTicks)
{
	struct Case
	{
		uint64_t first, second;
		std::vector<uint64_t> cleared;
	};
	const Case cases[] = {
	    {10, 13, {11, 12}},
	    {198, 202, {199, 0, 1}}, // wraps round the ring's end
	    {10, 11, {}},
	};
	for (const auto& c : cases)
	{
		auto counter = std::make_shared<uint64_t>(0);
		TickMetrics<64, 200> ring(counter);
		// A nonzero fill tells a cleared slot from one that was never touched.
		ring.values.fill(7);
		*counter = c.first;
		// Makes the first push look like the direct successor of the previous one, so only the
		// jump to `second` has slots to clear.
		ring.lastTick = c.first - 1;
		ring.Push(1);
		*counter = c.second;
		ring.Push(2);
		for (auto slot : c.cleared)
		{
			EXPECT_EQ(ring.values[slot], 0) << c.first << "->" << c.second << " slot " << slot;
		}
		EXPECT_EQ(ring.values[c.first % 200], 1);
		EXPECT_EQ(ring.values[c.second % 200], 2);
		EXPECT_EQ(ring.values[(c.second + 1) % 200], 7) << "slots after the push stay";
	}
}

TEST(TickMetricsRing, AveragesTheLast64TicksAndNothingWithoutCounter)
{
	auto counter = std::make_shared<uint64_t>(0);
	TickMetrics<64, 200> ring(counter);
	for (uint64_t t = 1; t <= 100; ++t)
	{
		*counter = t;
		// Ticks 37 to 100 are exactly 64 values of 64. If tick 36 were counted in place of one of
		// them, the average would rise to about 78.
		ring.Push(t <= 36 ? 1000 : 64);
	}
	EXPECT_EQ(ring.GetAverage(), 64) << "ticks 37..100 only";

	// Without a counter there is no tick to file a value under, so the push must leave the ring
	// untouched.
	TickMetrics<64, 200> detached;
	detached.Push(5);
	EXPECT_EQ(detached.values[0], 0);
	EXPECT_EQ(detached.GetAverage(), 0);
}

TEST(ResourceMonitorTiming, NestingSplitsExclusiveFromInclusive)
{
	// Each step: enter or leave a resource, then let time pass.
	struct Step
	{
		char op; // '+' enter, '-' leave
		char who;
		int64_t after;
	};
	struct Case
	{
		const char* name;
		std::vector<Step> steps;
		int64_t exclusiveA, inclusiveA, exclusiveB, inclusiveB;
	};
	// In the third case A's inclusive time is the whole 1 + 2 + 40 + 4 + 8 = 55, and B's is 2 + 40
	// + 4 = 46. B's exclusive time is 2 + 4 = 6 and A's is 1 + 8 = 9: the 40 of the inner A
	// activation counts in both inclusive figures but in neither exclusive one. The second case
	// treats its inner 20 the same way. In the last case the 100 between the activations belongs
	// to nobody.
	const Case cases[] = {
	    {"B inside A", {{'+', 'A', 10}, {'+', 'B', 20}, {'-', 'B', 5}, {'-', 'A', 0}}, 15, 35, 20, 20},
	    {"A inside A", {{'+', 'A', 10}, {'+', 'A', 20}, {'-', 'A', 5}, {'-', 'A', 0}}, 15, 35, 0, 0},
	    {"A inside B inside A",
	     {{'+', 'A', 1}, {'+', 'B', 2}, {'+', 'A', 40}, {'-', 'A', 4}, {'-', 'B', 8}, {'-', 'A', 0}},
	     9, 55, 6, 46},
	    {"two activations in one tick", {{'+', 'A', 7}, {'-', 'A', 100}, {'+', 'A', 3}, {'-', 'A', 0}}, 10, 10, 0, 0},
	};
	for (const auto& c : cases)
	{
		MonitorWorld world;
		// Both are started before the monitor exists, so it has to pick up resources that are
		// already running.
		std::map<char, Resource*> resources{{'A', world.Started("alpha")}, {'B', world.Started("beta")}};
		ResourceMonitor monitor;
		world.Tick([&] {
			for (const auto& step : c.steps)
			{
				step.op == '+' ? world.Enter(resources[step.who]) : world.Leave(resources[step.who]);
				world.Pass(step.after);
			}
		});
		auto datas = world.Datas(monitor);
		// Stops here if a resource is missing, since Last would otherwise dereference a null
		// history.
		ASSERT_EQ(datas.size(), 2u) << c.name;
		EXPECT_EQ(Last(std::get<5>(datas["alpha"])), c.exclusiveA) << c.name;
		EXPECT_EQ(Last(std::get<7>(datas["alpha"])), c.inclusiveA) << c.name;
		EXPECT_EQ(Last(std::get<5>(datas["beta"])), c.exclusiveB) << c.name;
		EXPECT_EQ(Last(std::get<7>(datas["beta"])), c.inclusiveB) << c.name;
	}
}

TEST(ResourceMonitorTiming, ALeaveWithoutItsEnterIsIgnored)
{
	MonitorWorld world;
	auto* alpha = world.Started("alpha");
	// Takes no part in the timing; it is there because the table stays empty with fewer than two
	// resources.
	world.Started("beta");
	ResourceMonitor monitor;
	world.Tick([&] {
		// The stray leave must not unbalance the depth: the enter after it still has to count as
		// an outermost one and yield the full 30.
		world.Leave(alpha); // its enter came before the monitor
		world.Enter(alpha);
		world.Pass(30);
		world.Leave(alpha);
	});
	auto datas = world.Datas(monitor);
	EXPECT_EQ(Last(std::get<5>(datas["alpha"])), 30);
	EXPECT_EQ(Last(std::get<7>(datas["alpha"])), 30);
}

TEST(ResourceMonitorTiming, AnIdleTickPushesZeroAndARestartDropsTheHistory)
{
	MonitorWorld world;
	auto* alpha = world.Started("alpha");
	world.Started("beta");
	ResourceMonitor monitor;
	world.Tick([&] {
		world.Enter(alpha);
		world.Pass(6400);
		world.Leave(alpha);
	});
	// The divisor is the fixed window of 64, not the number of ticks run so far: 6400 / 64 = 100
	// us, or 0.1 ms.
	EXPECT_EQ(std::get<1>(world.Datas(monitor)["alpha"]), 0.1) << "6400 us over 64 ticks";
	world.Tick();
	// The counter has moved on, so this reads a new slot; the idle tick has to leave 0 there.
	EXPECT_EQ(Last(std::get<5>(world.Datas(monitor)["alpha"])), 0);

	alpha->Stop();
	EXPECT_EQ(world.Datas(monitor).count("alpha"), 0u) << "a stopped resource is not listed";
	alpha->Start();
	// No tick runs between the stop and this read, so a record that survived the restart would
	// still show 0.1.
	EXPECT_EQ(std::get<1>(world.Datas(monitor)["alpha"]), 0.0) << "history restarts";
}

TEST(ResourceMonitorData, ListsOnlyWithTwoResourcesOrMore)
{
	for (int count : {0, 1, 2})
	{
		MonitorWorld world;
		for (int i = 0; i < count; ++i)
		{
			world.Started("r" + std::to_string(i));
		}
		ResourceMonitor monitor;
		world.Tick();
		EXPECT_EQ(monitor.GetResourceDatas().size(), count < 2 ? 0u : 2u) << count << " resources";
	}
}

TEST(ResourceMonitorData, FieldsOfATuple)
{
	MonitorWorld world;
	auto* alpha = world.Started("alpha");
	world.Started("beta");
	// Loaded but not started, so it must stay out of the table. The reference is held until the
	// test ends.
	auto pending = test::AddLoadedResource(world.manager.GetRef(), "never-started");
	ResourceMonitor monitor;
	EXPECT_EQ(monitor.GetAvgScriptMs(), 0.0) << "before the first GetResourceDatas";

	auto late = test::AddLoadedResource(world.manager.GetRef(), "late");
	late->Start(); // hooked through the creation event
	// Half of the tick is spent in alpha and half outside any resource: 3200 / 64 = 50 us is
	// alpha's average, and 0.05 / 0.1 gives its share of 0.5.
	world.Tick([&] {
		world.Enter(alpha);
		world.Pass(3200);
		world.Leave(alpha);
		world.Pass(3200);
	});
	auto datas = world.Datas(monitor);
	EXPECT_EQ(datas.count("never-started"), 0u);
	ASSERT_EQ(datas.count("late"), 1u);
	auto& alphaData = datas["alpha"];
	EXPECT_DOUBLE_EQ(monitor.GetAvgScriptMs(), 0.1) << "6400 us tick over 64";
	EXPECT_DOUBLE_EQ(std::get<1>(alphaData), 0.05);
	EXPECT_DOUBLE_EQ(std::get<2>(alphaData), 0.5) << "a fraction of the tick";
	// This monitor was never told to get memory. The window shows -1 as a question mark.
	EXPECT_EQ(std::get<3>(alphaData), -1) << "no memory sample";
	EXPECT_EQ(std::get<4>(alphaData), -1);
	EXPECT_DOUBLE_EQ(std::get<6>(alphaData), 0.05);
	// The window tests for this zero before dividing by the frame time, and prints a dash instead.
	EXPECT_EQ(monitor.GetAvgFrameMs(), 0.0);
	EXPECT_EQ(std::get<2>(datas["beta"]), 0.0);
}

namespace
{
// Names in the order they were queried. It outlives a single test, so a test clears it before
// counting.
std::vector<std::string> g_memoryQueries;

// 4096 bytes for every resource but "silent", whose runtimes report nothing.
int64_t StandInMemory(Resource* resource)
{
	g_memoryQueries.push_back(resource->GetName());
	return resource->GetName() == "silent" ? 0 : 4096;
}
}

TEST(ResourceMonitorData, MemoryIsSampledFirstWhetherTheResourceRanAndThenOnlyAfterItRan)
{
	MonitorWorld world;
	ReplaceScriptMemoryQuery(&StandInMemory);
	g_memoryQueries.clear();
	// Started before the monitor exists, and no script of theirs runs
	// afterwards: a resource that only ever answers events looks like this.
	world.Started("idle");
	auto* busy = world.Started("busy");
	world.Started("silent");
	ResourceMonitor monitor;
	monitor.SetShouldGetMemory(true);

	// More than the half second between samples, so the interval cannot be what holds a query
	// back.
	world.Pass(600000);
	world.Tick();
	auto datas = world.Datas(monitor);
	EXPECT_EQ(std::get<3>(datas["idle"]), 4096);
	EXPECT_EQ(std::get<3>(datas["busy"]), 4096);
	EXPECT_EQ(std::get<3>(datas["silent"]), -1) << "a runtime that reports nothing";
	EXPECT_EQ(g_memoryQueries.size(), 3u);

	// Idle ticks leave the figures as they are; a tick a resource ran in
	// samples it again once half a second has passed.
	world.Pass(600000);
	// Nothing runs in this tick, so it must add no query although the interval has passed again.
	world.Tick();
	world.Tick([&] {
		world.Enter(busy);
		world.Pass(100);
		world.Leave(busy);
	});
	world.Pass(100);
	// The two runs of busy are only about 100 us apart, far less than half a second, so together
	// they add one query: 3 + 1 = 4.
	world.Tick([&] {
		world.Enter(busy);
		world.Leave(busy);
	});
	// Must stop the test on a shorter list, because begin() + 3 below would run past its end.
	ASSERT_EQ(g_memoryQueries.size(), 4u);
	EXPECT_EQ(std::multiset<std::string>(g_memoryQueries.begin(), g_memoryQueries.begin() + 3),
	          (std::multiset<std::string>{"busy", "idle", "silent"}));
	EXPECT_EQ(g_memoryQueries.back(), "busy");
	ReplaceScriptMemoryQuery(nullptr);
}

TEST(ResourceMonitorWarnings, ThresholdAndText)
{
	// The scan runs before the tick's own push, so a first tick's time is
	// judged in the second: the whole 64-tick sum is spent in the first.
	struct Case
	{
		int64_t alpha, beta; // average exclusive micros
		std::string text;    // empty: OnWarningGone
	};
	// The limit itself does not warn: 6000 is quiet and 6001 is reported, though its text rounds
	// to 6.00 ms.
	const Case cases[] = {
	    {6000, 0, ""},
	    {6001, 0, "alpha is taking 6.00 ms (or -0.4 FPS @ 60 Hz)\n"},
	    {10000, 0, "alpha is taking 10.00 ms (or -0.6 FPS @ 60 Hz)\n"},
	    {10000, 7000, "alpha is taking 10.00 ms (or -0.6 FPS @ 60 Hz)\nbeta is taking 7.00 ms (or -0.4 FPS @ 60 Hz)\n"},
	};
	for (const auto& c : cases)
	{
		MonitorWorld world;
		Resource* resources[] = {world.Started("alpha"), world.Started("beta")};
		// Scaled by the averaging window, so one busy tick gives the wanted average: 6001 * 64 =
		// 384064 us, and 384064 / 64 = 6001.
		int64_t spent[] = {c.alpha * 64, c.beta * 64};
		ResourceMonitor monitor;
		// Both events go into one list, with an empty string for OnWarningGone, so their order and
		// total can be checked together.
		std::vector<std::string> raised;
		auto warn = ResourceMonitor::OnWarning.Connect([&](const std::string& text) { raised.push_back(text); });
		auto gone = ResourceMonitor::OnWarningGone.Connect([&] { raised.push_back(""); });
		world.Tick([&] {
			for (int i = 0; i < 2; ++i)
			{
				world.Enter(resources[i]);
				world.Pass(spent[i]);
				world.Leave(resources[i]);
			}
		});
		world.Tick();
		// The busy tick is still within the last 64, so the average has not dropped and the same
		// event is due again.
		world.Tick();
		// The events are static and the handlers refer to the local `raised`, so they are
		// disconnected before the ASSERT can leave the function.
		ResourceMonitor::OnWarning.Disconnect(warn);
		ResourceMonitor::OnWarningGone.Disconnect(gone);
		ASSERT_EQ(raised.size(), 3u) << "one event every tick";
		EXPECT_EQ(raised[0], "");
		// The metrics table keeps no name order: lines are compared as a set.
		EXPECT_EQ(SortedLines(raised[1]), SortedLines(c.text));
		EXPECT_EQ(SortedLines(raised[2]), SortedLines(c.text)) << "raised again while still slow";
	}
}
