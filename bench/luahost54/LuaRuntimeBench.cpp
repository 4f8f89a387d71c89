// The Lua runtime's hot paths, measured on real resources: a native called
// from Lua with three arguments (also through its typed wrapper, against its
// stub, and on the legacy Lua 5.3 runtime loaded beside it), a tick that
// resumes 1,000 waiting threads, and an event with five arguments from the
// host and from another resource to a Lua handler; a call-heavy script
// under the server's profiler and under its own lmprof profile.

#include "ComponentBench.h"
#include "NativeHash.h"
#include "ProfilerComponent.h"
#include "RelativeDevice.h"
#include "Resource.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "ResourceMetaDataComponent.h"
#include "ScriptEngine.h"
#include "VFSManager.h"
#include "console/Console.h"

#include <benchmark/benchmark.h>
#include <fmt/printf.h>
#include <msgpack.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

namespace
{
class LuaManifest : public ky::ResourceMetaDataLoader
{
public:
	enum class Runtime
	{
		Lua54,
		TypedNatives,
		Legacy, // no lua54 entry: the Lua 5.3 runtime takes the files
	};

	explicit LuaManifest(Runtime runtime) : m_runtime(runtime) {}

	std::optional<std::string> LoadMetaData(ky::ResourceMetaDataComponent* component, const std::string&) override
	{
		if (m_runtime != Runtime::Legacy)
		{
			component->AddMetaData("lua54", "yes", {});
		}
		component->AddMetaData("server_script", "main.lua", {});
		if (m_runtime == Runtime::TypedNatives)
		{
			component->AddMetaData("is_kezv2", "true", {});
			component->AddMetaData("use_experimental_kyv2_oal", "yes", {});
		}
		return std::nullopt;
	}

private:
	Runtime m_runtime;
};

constexpr const char* kNoopNative = "BENCH_NOOP";

struct World
{
	fwRefContainer<ky::ResourceManager> manager;
	std::string folder;

	World()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "luahost54-bench-XXXXXX").string();
		folder = mkdtemp(pattern.data());
		manager = fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager());
		manager->MakeCurrent();
	}

	~World() { std::filesystem::remove_all(folder); }

	fwRefContainer<ky::Resource> Start(const std::string& name, const std::string& source,
	                                   LuaManifest::Runtime runtime = LuaManifest::Runtime::Lua54)
	{
		std::filesystem::create_directories(folder + "/" + name);
		std::ofstream(folder + "/" + name + "/main.lua") << source;
		auto resource = manager->CreateResource(name, {});
		resource->GetComponent<ky::ResourceMetaDataComponent>()->SetMetaDataLoader(
			fwRefContainer<ky::ResourceMetaDataLoader>(new LuaManifest(runtime)));
		resource->LoadFrom(folder + "/" + name);
		resource->Start();
		return resource;
	}

	bool Trigger(const std::string& name, const std::string& payload)
	{
		return manager->GetComponent<ky::ResourceEventManagerComponent>()->TriggerEvent(name, payload);
	}
};

World& GetWorld()
{
	static World* world = new World();
	return *world;
}

template<typename... Args>
std::string Pack(const Args&... args)
{
	msgpack::sbuffer buffer;
	msgpack::pack(buffer, std::make_tuple(args...));
	return std::string(buffer.data(), buffer.size());
}

// Native calls per event in the native benchmarks.
constexpr int kNativeBatch = 10000;

// A handler of 'event' that calls the no-op native with three arguments as
// many times as the event says.
std::string NoopLoop(const char* event)
{
	return fmt::sprintf(R"(
		local invoke, hash = Ostra.InvokeNative, 0x%x
		AddEventHandler("%s", function(count)
			for i = 1, count do
				invoke(hash, 1, 2.5, "three")
			end
		end)
	)", ky::HashNativeName(kNoopNative), event);
}

// One side of a comparison: the event that runs a batch, and its name in
// the counters.
struct Side
{
	const char* name;
	const char* event;
};

// Alternates batches of 'measured' and 'peer' and reports each one's ns per
// call, their ratio and whether it is within 'bound'. Items are calls of both.
void CompareBatches(benchmark::State& state, Side measured, Side peer, double bound)
{
	std::string payload = Pack(kNativeBatch);
	std::chrono::nanoseconds measuredTime{0};
	std::chrono::nanoseconds peerTime{0};
	for (auto _ : state)
	{
		auto start = std::chrono::steady_clock::now();
		GetWorld().Trigger(measured.event, payload);
		auto middle = std::chrono::steady_clock::now();
		GetWorld().Trigger(peer.event, payload);
		auto end = std::chrono::steady_clock::now();
		measuredTime += middle - start;
		peerTime += end - middle;
	}
	double calls = static_cast<double>(state.iterations()) * kNativeBatch;
	double measuredPerCall = static_cast<double>(measuredTime.count()) / calls;
	double peerPerCall = static_cast<double>(peerTime.count()) / calls;
	state.counters[std::string(measured.name) + "_ns"] = measuredPerCall;
	state.counters[std::string(peer.name) + "_ns"] = peerPerCall;
	state.counters["ratio"] = measuredPerCall / peerPerCall;
	state.SetLabel(fmt::sprintf("%s <= %.2fx %s: %s", measured.name, bound, peer.name,
	                            measuredPerCall <= bound * peerPerCall ? "met" : "MISSED"));
	state.SetItemsProcessed(state.iterations() * kNativeBatch * 2);
}

// Each iteration runs a batch of calls in Lua; items are native calls.
void InvokeNativeThreeArguments(benchmark::State& state)
{
	static auto resource = GetWorld().Start("natives", NoopLoop("bench:natives"));
	std::string payload = Pack(kNativeBatch);
	for (auto _ : state)
	{
		GetWorld().Trigger("bench:natives", payload);
	}
	state.SetItemsProcessed(state.iterations() * kNativeBatch);
}
BENCHMARK(InvokeNativeThreeArguments)->Unit(benchmark::kMicrosecond);

// The same no-op native from a legacy (Lua 5.3) resource and from a Lua 5.4
// one in the same process.
void LegacyAgainstLua54InvokeNative(benchmark::State& state)
{
	static auto legacy = GetWorld().Start("natives53", NoopLoop("bench:natives53"), LuaManifest::Runtime::Legacy);
	static auto lua54 = GetWorld().Start("natives54", NoopLoop("bench:natives54"));
	CompareBatches(state, {"legacy", "bench:natives53"}, {"lua54", "bench:natives54"}, 1.10);
}
BENCHMARK(LegacyAgainstLua54InvokeNative)->Unit(benchmark::kMicrosecond);

// AddBlipForCoord, three numbers to an integer, through its typed wrapper and
// through a stub of the form the natives archive holds, compiled as the
// natives loader compiles it.
void TypedWrapperAgainstStubThreeArguments(benchmark::State& state)
{
	static auto resource = GetWorld().Start("typed", fmt::sprintf(R"(
		local typed = Ostra.LoadNative("AddBlipForCoord")
		local stub = load("return function(...) return _in(0x%x, _ri, ...) end", "=stub", "t",
			{ _in = Ostra.InvokeNative, _ri = Ostra.ResultAsInteger() })()
		assert(type(typed) == "function" and debug.getinfo(typed, "S").what == "C")
		AddEventHandler("bench:typed", function(count)
			for i = 1, count do typed(1.5, 2.5, 3.5) end
		end)
		AddEventHandler("bench:stub", function(count)
			for i = 1, count do stub(1.5, 2.5, 3.5) end
		end)
	)", ky::HashNativeName("ADD_BLIP_FOR_COORD")), LuaManifest::Runtime::TypedNatives);
	CompareBatches(state, {"typed", "bench:typed"}, {"stub", "bench:stub"}, 0.6);
}
BENCHMARK(TypedWrapperAgainstStubThreeArguments)->Unit(benchmark::kMicrosecond);

// Each iteration is one manager tick; items are thread resumes.
void ResumeWaitingThreadsPerTick(benchmark::State& state)
{
	static auto resource = GetWorld().Start("waiters", R"(
		for i = 1, 1000 do
			Ostra.CreateThread(function()
				while true do Ostra.Wait(0) end
			end)
		end
	)");
	GetWorld().manager->Tick();
	for (auto _ : state)
	{
		GetWorld().manager->Tick();
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(ResumeWaitingThreadsPerTick)->Unit(benchmark::kMicrosecond);

// From the host (a component triggering an event) to a Lua handler.
void HostEventFiveArgumentsToLua(benchmark::State& state)
{
	static auto resource = GetWorld().Start("listener", R"(
		local sum = 0
		AddEventHandler("bench:five", function(a, b, c, d, e) sum = sum + a + c + #e end)
	)");
	std::string payload = Pack(1, "two", 3.5, true, std::vector<int>{1, 2, 3});
	for (auto _ : state)
	{
		GetWorld().Trigger("bench:five", payload);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HostEventFiveArgumentsToLua)->Unit(benchmark::kMicrosecond);

// From one Lua resource to another's handler: packing, delivery, decoding.
void LuaEventFiveArgumentsToLua(benchmark::State& state)
{
	constexpr int kBatch = 1000;
	static auto listener = GetWorld().Start("listener2", R"(
		local sum = 0
		AddEventHandler("bench:five2", function(a, b, c, d, e) sum = sum + a + c + #e end)
	)");
	static auto sender = GetWorld().Start("sender", R"(
		AddEventHandler("bench:send", function(count)
			local list = { 1, 2, 3 }
			for i = 1, count do
				TriggerEvent("bench:five2", 1, "two", 3.5, true, list)
			end
		end)
	)");
	std::string payload = Pack(kBatch);
	for (auto _ : state)
	{
		GetWorld().Trigger("bench:send", payload);
	}
	state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(LuaEventFiveArgumentsToLua)->Unit(benchmark::kMicrosecond);

// A call-heavy script, without and with its resource profiled by the
// server's profiler (every Lua call and return becomes a record); items are
// Lua function calls. The recording restarts now and then, so its buffer
// stays small.
void CallHeavyScript(benchmark::State& state, bool profiled)
{
	constexpr int kBatch = 10000;
	std::string name = profiled ? "calls_profiled" : "calls_plain";
	std::string source = fmt::sprintf(R"(
		local function add(a, b) return a + b end
		AddEventHandler("bench:%s", function(count)
			local total = 0
			for i = 1, count do total = add(total, i) end
		end)
	)", name);
	static std::map<std::string, fwRefContainer<ky::Resource>> resources;
	if (!resources.count(name))
	{
		resources[name] = GetWorld().Start(name, source);
	}
	auto profiler = GetWorld().manager->GetComponent<ky::ProfilerComponent>();
	if (profiled)
	{
		profiler->StartRecording(-1, name);
	}
	std::string payload = Pack(kBatch);
	std::string event = "bench:" + name;
	int64_t iterations = 0;
	for (auto _ : state)
	{
		GetWorld().Trigger(event, payload);
		if (profiled && ++iterations % 50 == 0)
		{
			state.PauseTiming();
			profiler->StartRecording(-1, name);
			state.ResumeTiming();
		}
	}
	if (profiled)
	{
		profiler->StopRecording();
		// The runtime leaves its profile at its next step.
		GetWorld().Trigger(event, Pack(1));
	}
	state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK_CAPTURE(CallHeavyScript, plain, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CallHeavyScript, profiled, true)->Unit(benchmark::kMicrosecond);

// A call-heavy script run plain, under its own lmprof profile in instrument
// mode (stopped with its report) and in trace mode (quit, so only the
// recording counts), in alternating batches. Reported: the added cost per
// call and return pair in instrument mode (target 300 ns), per recorded
// trace event (two per call; target 150 ns), and the instrument slowdown.
void LmprofCallHeavyScript(benchmark::State& state)
{
	constexpr int kBatch = 10000;
	static fwRefContainer<ky::Resource> resource = GetWorld().Start("lmprof_calls", R"(
		local lmprof = require("lmprof")
		local function add(a, b) return a + b end
		local function run(count)
			local total = 0
			for i = 1, count do total = add(total, i) end
			return total
		end
		AddEventHandler("bench:lmprof_plain", function(count) run(count) end)
		AddEventHandler("bench:lmprof_instrument", function(count)
			lmprof.start("instrument")
			run(count)
			lmprof.stop()
		end)
		AddEventHandler("bench:lmprof_trace", function(count)
			lmprof.start("instrument", "trace")
			run(count)
			lmprof.quit()
		end)
	)");
	std::string payload = Pack(kBatch);
	std::chrono::nanoseconds plain{0};
	std::chrono::nanoseconds instrument{0};
	std::chrono::nanoseconds trace{0};
	for (auto _ : state)
	{
		auto t0 = std::chrono::steady_clock::now();
		GetWorld().Trigger("bench:lmprof_plain", payload);
		auto t1 = std::chrono::steady_clock::now();
		GetWorld().Trigger("bench:lmprof_instrument", payload);
		auto t2 = std::chrono::steady_clock::now();
		GetWorld().Trigger("bench:lmprof_trace", payload);
		auto t3 = std::chrono::steady_clock::now();
		plain += t1 - t0;
		instrument += t2 - t1;
		trace += t3 - t2;
	}
	double calls = static_cast<double>(state.iterations()) * kBatch;
	double plainPerCall = static_cast<double>(plain.count()) / calls;
	double pairCost = static_cast<double>(instrument.count()) / calls - plainPerCall;
	double eventCost = (static_cast<double>(trace.count()) / calls - plainPerCall) / 2;
	state.counters["plain_ns"] = plainPerCall;
	state.counters["instrument_pair_ns"] = pairCost;
	state.counters["trace_event_ns"] = eventCost;
	state.counters["slowdown"] = static_cast<double>(instrument.count()) / static_cast<double>(plain.count());
	state.SetLabel(fmt::sprintf("pair <= 300 ns: %s, event <= 150 ns: %s", pairCost <= 300 ? "met" : "MISSED",
	                            eventCost <= 150 ? "met" : "MISSED"));
	state.SetItemsProcessed(state.iterations() * kBatch * 3);
}
BENCHMARK(LmprofCallHeavyScript)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
	console::AddChannelFilter("scripting", console::kFilterDrop);
	StartLoadedComponents();
	vfs::Mount(fwRefContainer<vfs::Device>(new vfs::RelativeDevice(std::string(QUOVAN_BIN_DIR) + "/ostra/")), "ostra:/");
	ky::ScriptEngine::RegisterNativeHandler(kNoopNative, [](ky::ScriptContext&) {});
	ky::ScriptEngine::RegisterNativeHandler("ADD_BLIP_FOR_COORD", [](ky::ScriptContext& context) {
		context.SetResult<int32_t>(7);
	});

	bench::RunAndExit(argc, argv);
}
