// The resource monitor's cost where it runs: a manager tick with 200
// started resources, each entered and left once during the tick, and one
// enter/leave pair. Each is timed on a manager the monitor watches and, in
// alternation, on a manager without one; the difference is the monitor's.

#include "ComponentBench.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceMetaDataComponent.h"
#include "ResourceMonitor.h"
#include "console/Console.h"

#include <benchmark/benchmark.h>
#include <fmt/printf.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>


namespace
{
constexpr size_t kResources = 200;

class EmptyManifest : public ky::ResourceMetaDataLoader
{
public:
	std::optional<std::string> LoadMetaData(ky::ResourceMetaDataComponent*, const std::string&) override
	{
		return std::nullopt;
	}
};

// A manager made current, with started resources that all run once in each
// of its ticks, as scripts answering the tick would.
struct TickingManager
{
	fwRefContainer<ky::ResourceManager> manager;
	std::vector<fwRefContainer<ky::Resource>> resources;

	TickingManager(const std::string& prefix, const std::string& folder)
	{
		manager = fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager());
		manager->MakeCurrent();
		for (size_t i = 0; i < kResources; ++i)
		{
			auto resource = manager->CreateResource(prefix + std::to_string(i), {});
			resource->GetComponent<ky::ResourceMetaDataComponent>()->SetMetaDataLoader(
				fwRefContainer<ky::ResourceMetaDataLoader>(new EmptyManifest()));
			resource->LoadFrom(folder);
			resource->Start();
			resources.push_back(resource);
		}
		manager->OnTick.Connect([this] {
			for (auto& resource : resources)
			{
				resource->OnEnterRuntime();
				resource->OnLeaveRuntime();
			}
			return true;
		});
	}
};

// The unwatched manager comes first, so the monitor, built last, watches
// only the manager made current after it.
struct Managers
{
	std::string folder = std::filesystem::temp_directory_path().string();
	TickingManager plain{"plain", folder};
	TickingManager watched{"watched", folder};
	ky::ResourceMonitor monitor;
};

Managers& GetManagers()
{
	static Managers* managers = new Managers();
	return *managers;
}

// Alternates 'watched' and 'plain' (each one unit of work, 'units' times)
// and reports each one's time per unit in 'scale', the monitor's share,
// and whether the watched unit is within 'bound'.
template<typename Work>
void Compare(benchmark::State& state, Work&& work, int units, const char* unit, double nsPerUnit, double bound)
{
	auto& managers = GetManagers();
	std::chrono::nanoseconds watchedTime{0};
	std::chrono::nanoseconds plainTime{0};
	for (auto _ : state)
	{
		auto start = std::chrono::steady_clock::now();
		work(managers.watched, units);
		auto middle = std::chrono::steady_clock::now();
		work(managers.plain, units);
		auto end = std::chrono::steady_clock::now();
		watchedTime += middle - start;
		plainTime += end - middle;
	}
	double count = static_cast<double>(state.iterations()) * units * nsPerUnit;
	double watched = static_cast<double>(watchedTime.count()) / count;
	double plain = static_cast<double>(plainTime.count()) / count;
	state.counters[std::string("watched_") + unit] = watched;
	state.counters[std::string("plain_") + unit] = plain;
	state.counters[std::string("monitor_") + unit] = watched - plain;
	state.counters["ratio"] = watched / plain;
	state.SetLabel(fmt::sprintf("watched <= %g %s: %s", bound, unit, watched <= bound ? "met" : "MISSED"));
	state.SetItemsProcessed(state.iterations() * units * 2);
}

// Items are ticks of both managers.
void TickWith200Resources(benchmark::State& state)
{
	Compare(state, [](TickingManager& target, int units) {
		for (int i = 0; i < units; ++i)
		{
			target.manager->Tick();
		}
	}, 1, "us", 1000.0, 100.0);
}
BENCHMARK(TickWith200Resources)->Unit(benchmark::kMicrosecond);

// Items are pairs on both managers' first resource, outside a tick.
void EnterLeavePair(benchmark::State& state)
{
	Compare(state, [](TickingManager& target, int units) {
		ky::Resource* resource = target.resources.front().GetRef();
		for (int i = 0; i < units; ++i)
		{
			resource->OnEnterRuntime();
			resource->OnLeaveRuntime();
		}
	}, 1000, "ns", 1.0, 200.0);
}
BENCHMARK(EnterLeavePair)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
	console::AddChannelFilter("resources", console::kFilterDrop);
	StartLoadedComponents();

	bench::RunAndExit(argc, argv);
}
