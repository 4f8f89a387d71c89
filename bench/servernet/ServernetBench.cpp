// Request routing against tables of many prefixes (one per resource, as a
// server with hundreds of resources has), the accept filter under eight
// threads, and the containment test of a network list.

#include "HttpRouteTable.h"
#include "IpNetwork.h"
#include "PeerConnectionLimiter.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace
{
void FillRoutes(ky::HttpRouteTable& table, int count)
{
	auto handler = [](const fwRefContainer<net::HttpRequest>&, fwRefContainer<net::HttpResponse>) {};
	for (const char* fixed : {"/client", "/files", "/info.json", "/players.json", "/dynamic.json", "/perf/"})
	{
		table.Add(fixed, handler);
	}
	// Numbers are padded to four digits, so 42 becomes "/resource-0042/" and all prefixes up to a
	// count of 1000 have equal length.
	for (int i = 0; i < count; ++i)
	{
		table.Add(fmt::format("/resource-{:04}/", i), handler);
	}
}

void RouteLookup(benchmark::State& state)
{
	static ky::HttpRouteTable table;
	// One thread fills the shared static table. The others wait at the start of the timed loop
	// until every thread arrives, so no Find overlaps an Add.
	if (state.thread_index() == 0)
	{
		FillRoutes(table, static_cast<int>(state.range(0)));
	}
	// A count of 10 stops at "/resource-0009/"; the prefix of this target is added only from a
	// count of 43 up.
	const std::string target = "/resource-0042/assets/map.ytd";
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(table.Find(target));
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RouteLookup)->Arg(10)->Arg(100)->Arg(1000)->Threads(1)->Threads(8)->UseRealTime();

void AcceptAndClose(benchmark::State& state)
{
	static ky::PeerConnectionLimiter limiter;
	limiter.SetLimit(1 << 20);
	auto peer = net::PeerAddress::FromString(fmt::format("192.0.2.{}:40000", state.thread_index() % 4 + 1), 0,
	                                         net::PeerAddress::LookupType::NumericOnly);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(limiter.OnConnectionAttempt(*peer));
		limiter.OnConnectionClosed(*peer);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AcceptAndClose)->Threads(1)->Threads(8)->UseRealTime();

void NetworkListContains(benchmark::State& state)
{
	std::string text = "127.0.0.0/8 ::1/128";
	for (int i = 0; i < state.range(0); ++i)
	{
		text += fmt::format(" 10.{}.0.0/16", i);
	}
	auto list = net::NetworkList::Parse(text);
	auto address = *net::IpAddress::Parse("203.0.113.9");
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(list.Contains(address));
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NetworkListContains)->Arg(0)->Arg(50);
}

BENCHMARK_MAIN();
