// One state bag update built and sent to 128 targets, against the floor of
// copying the same packet to 128 targets; and the event reassembly's tick
// with 1,000 events for 128 targets each, against one sink call per event
// and target. Allocations per iteration are counted over the whole process.

#include "CountingAllocator.h"
#include "EventReassemblyImpl.h"
#include "StateBagComponent.h"
#include "StateBagPackets.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
constexpr int kTargets = 128;

struct CountingInterface : ky::StateBagGameInterface
{
	void SendPacket(int, std::string_view data) override
	{
		std::memcpy(sink, data.data(), data.size());
		benchmark::DoNotOptimize(sink);
	}
	char sink[256];
};

void UpdateTo128Targets(benchmark::State& state)
{
	CountingInterface game;
	auto component = ky::StateBagComponent::Create(ky::StateBagRole::Server);
	component->SetGameInterface(&game);
	auto bag = component->RegisterStateBag("global", false);
	std::set<int> targets;
	for (int i = 0; i < kTargets; ++i)
	{
		targets.insert(i);
	}
	bag->SetRoutingTargets(targets);
	const std::string values[] = {"\xC3", "\xC2"};
	bag->SetKey(0, "k", values[0], true);
	size_t i = 0;
	uint64_t before = bench::Allocations();
	for (auto _ : state)
	{
		bag->SetKey(0, "k", values[++i & 1], true);
	}
	state.counters["allocations/iter"] =
	    benchmark::Counter(double(bench::Allocations() - before), benchmark::Counter::kAvgIterations);
}

// The peer: the finished packet copied to each target.
void CopyPacketTo128Targets(benchmark::State& state)
{
	CountingInterface game;
	std::string packet(ky::BuildStateBagBitForm("global", "k", "\xC3"));
	for (auto _ : state)
	{
		for (int target = 0; target < kTargets; ++target)
		{
			game.SendPacket(target, packet);
		}
	}
}

struct NullSink : ky::EventReassemblySink
{
	void SendPacket(int, std::string_view data) override { benchmark::DoNotOptimize(data.data()); }
};

void NetworkTick1000x128(benchmark::State& state)
{
	int64_t now = 0;
	NullSink sink;
	ky::EventReassemblyComponentImpl component([&now] { return now; });
	component.AddRef();
	component.SetSink(&sink);
	for (int target = 0; target < kTargets; ++target)
	{
		component.RegisterTarget(target);
	}
	for (int event = 0; event < 1000; ++event)
	{
		component.TriggerEvent(-1, "event", std::string(100, 'p'), 0);
	}
	for (auto _ : state)
	{
		now += 10;
		component.NetworkTick();
	}
}

// The peer: one sink call per event and target, the least a tick that
// serves everyone can do.
void SinkCallPerEventAndTarget(benchmark::State& state)
{
	NullSink sink;
	std::string packet(14 + 100, 'p');
	for (auto _ : state)
	{
		for (int event = 0; event < 1000; ++event)
		{
			for (int target = 0; target < kTargets; ++target)
			{
				sink.SendPacket(target, packet);
			}
		}
	}
}
}

BENCHMARK(UpdateTo128Targets);
BENCHMARK(CopyPacketTo128Targets);
BENCHMARK(NetworkTick1000x128)->Unit(benchmark::kMicrosecond);
BENCHMARK(SinkCallPerEventAndTarget)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
