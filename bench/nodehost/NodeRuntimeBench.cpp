// The JavaScript runtime's hot paths beside the Lua 5.4 runtime's, on real
// resources in one process: a no-op native with three arguments, a
// five-argument event each way between JavaScript and Lua (against Lua to
// Lua), a function-reference round trip each way (against Lua to Lua), and
// starting and stopping a resource. Each comparison alternates batches of
// both sides and reports ns per item and their ratio.

#include "ComponentBench.h"
#include "NativeHash.h"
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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

namespace
{
enum class Language
{
	JavaScript,
	Lua,
};

// Supplies a resource's metadata from code, so no manifest has to be written to disk. The script
// name given here must match the file that World::Create writes.
class ScriptManifest : public ky::ResourceMetaDataLoader
{
public:
	explicit ScriptManifest(Language language) : m_language(language) {}

	std::optional<std::string> LoadMetaData(ky::ResourceMetaDataComponent* component, const std::string&) override
	{
		if (m_language == Language::Lua)
		{
			// Selects the Lua 5.4 runtime; without this entry the legacy Lua 5.3 runtime would
			// take the file.
			component->AddMetaData("lua54", "yes", {});
		}
		component->AddMetaData("server_script", m_language == Language::Lua ? "main.lua" : "main.js", {});
		return std::nullopt;
	}

private:
	Language m_language;
};

constexpr const char* kNoopNative = "BENCH_NOOP";

struct World
{
	fwRefContainer<ky::ResourceManager> manager;
	std::string folder;

	World()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "nodehost-bench-XXXXXX").string();
		// mkdtemp replaces the X's in place, so it needs a writable string. Each run gets its own
		// directory and cannot meet another run's scripts.
		folder = mkdtemp(pattern.data());
		manager = fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager());
		manager->MakeCurrent();
	}

	~World() { std::filesystem::remove_all(folder); }

	// Prepares a resource without starting it, which lets StartAndStopResource time the start
	// itself. The script is on disk and the metadata loader is set before LoadFrom.
	fwRefContainer<ky::Resource> Create(const std::string& name, Language language, const std::string& source)
	{
		std::filesystem::create_directories(folder + "/" + name);
		// The temporary stream closes at the end of this statement, so the script is fully written
		// before the resource loads.
		std::ofstream(folder + "/" + name + (language == Language::Lua ? "/main.lua" : "/main.js")) << source;
		auto resource = manager->CreateResource(name, {});
		resource->GetComponent<ky::ResourceMetaDataComponent>()->SetMetaDataLoader(
			fwRefContainer<ky::ResourceMetaDataLoader>(new ScriptManifest(language)));
		resource->LoadFrom(folder + "/" + name);
		return resource;
	}

	fwRefContainer<ky::Resource> Start(const std::string& name, Language language, const std::string& source)
	{
		auto resource = Create(name, language, source);
		resource->Start();
		return resource;
	}

	void Trigger(const std::string& name, const std::string& payload)
	{
		manager->GetComponent<ky::ResourceEventManagerComponent>()->TriggerEvent(name, payload);
	}
};

// Kept until the process ends with _exit, as the loaded components are.
World& GetWorld()
{
	// Built on first use, which comes after main has loaded the components and mounted ostra:/.
	static World* world = new World();
	return *world;
}

// Event payloads are a msgpack array of the arguments, so even a single count is wrapped in a
// tuple. 1,000 becomes the bytes 91 cd 03 e8: an array of one, then a 16-bit integer.
std::string PackCount(int count)
{
	msgpack::sbuffer buffer;
	msgpack::pack(buffer, std::make_tuple(count));
	return std::string(buffer.data(), buffer.size());
}

struct Side
{
	const char* name;
	// Does a whole batch per call; Compare must be told how many items that is.
	std::function<void()> run;
};

// Alternates 'measured' and 'peer', each doing 'items' items per run, and
// reports each one's ns per item and their ratio.
void Compare(benchmark::State& state, const Side& measured, const Side& peer, int items)
{
	std::chrono::nanoseconds measuredTime{0};
	std::chrono::nanoseconds peerTime{0};
	for (auto _ : state)
	{
		// The middle reading closes one side and opens the other. Taking turns within an iteration
		// spreads changes in machine load over both sides.
		auto start = std::chrono::steady_clock::now();
		measured.run();
		auto middle = std::chrono::steady_clock::now();
		peer.run();
		auto end = std::chrono::steady_clock::now();
		measuredTime += middle - start;
		peerTime += end - middle;
	}
	// With 50 iterations of 1,000 items, 25 ms for the measured side is 500 ns per item and 20 ms
	// for the peer is 400 ns. The ratio is then 1.25; above 1 the measured side is the slower.
	double count = static_cast<double>(state.iterations()) * items;
	double measuredPer = static_cast<double>(measuredTime.count()) / count;
	double peerPer = static_cast<double>(peerTime.count()) / count;
	state.counters[std::string(measured.name) + "_ns"] = measuredPer;
	state.counters[std::string(peer.name) + "_ns"] = peerPer;
	state.counters["ratio"] = measuredPer / peerPer;
	state.SetLabel(fmt::sprintf("%s / %s", measured.name, peer.name));
	// Counts the items of both sides, so the library's items per second is a combined rate; the
	// counters give each side alone.
	state.SetItemsProcessed(state.iterations() * items * 2);
}

// Packs the payload once, outside the timed loop. The closure owns the payload but keeps only the
// pointer to the event name, so pass a string literal.
std::function<void()> Batch(const char* event, int count)
{
	std::string payload = PackCount(count);
	return [event, payload] { GetWorld().Trigger(event, payload); };
}

// One host event starts this many calls, which spreads the cost of delivering it thinly over them.
constexpr int kNativeBatch = 10000;
constexpr int kEventBatch = 1000;

void NativeThreeArguments(benchmark::State& state)
{
	uint32_t hash = ky::HashNativeName(kNoopNative);
	// Static because the library may call this function several times while it settles on an
	// iteration count; the resource and its handler must be set up only once. This happens before
	// Compare, so it isn't timed.
	static auto js = GetWorld().Start("natives_js", Language::JavaScript, fmt::sprintf(R"(
		AddEventHandler('bench:natives_js', (count) => {
			for (let i = 0; i < count; i++) Ostra.InvokeNative(%u, 1, 2.5, 'three');
		});
	)", hash));
	static auto lua = GetWorld().Start("natives_lua", Language::Lua, fmt::sprintf(R"(
		local invoke, hash = Ostra.InvokeNative, %u
		AddEventHandler('bench:natives_lua', function(count)
			for i = 1, count do invoke(hash, 1, 2.5, 'three') end
		end)
	)", hash));
	Compare(state, {"js", Batch("bench:natives_js", kNativeBatch)}, {"lua", Batch("bench:natives_lua", kNativeBatch)},
	        kNativeBatch);
}
BENCHMARK(NativeThreeArguments)->Unit(benchmark::kMicrosecond);

// Listeners of a five-argument event in both languages, and senders in both
// that send a batch of them to a listener named by the event's argument.
void StartEventResources()
{
	// The static initialiser runs the block once, whichever event benchmark comes first, so each
	// also works when selected alone.
	static bool started = [] {
		// Each handler uses its arguments: 1, 3.5 and a list of three add 7.5 to the sum per
		// event.
		GetWorld().Start("listen_js", Language::JavaScript, R"(
			let sum = 0;
			AddEventHandler('bench:five_js', (a, b, c, d, e) => { sum += a + c + e.length; });
		)");
		GetWorld().Start("listen_lua", Language::Lua, R"(
			local sum = 0
			AddEventHandler('bench:five_lua', function(a, b, c, d, e) sum = sum + a + c + #e end)
		)");
		// The target event arrives in the payload, so one sender per language can reach either
		// listener.
		GetWorld().Start("send_js", Language::JavaScript, R"(
			const list = [1, 2, 3];
			AddEventHandler('bench:send_js', (count, target) => {
				for (let i = 0; i < count; i++) TriggerEvent(target, 1, 'two', 3.5, true, list);
			});
		)");
		GetWorld().Start("send_lua", Language::Lua, R"(
			local list = { 1, 2, 3 }
			AddEventHandler('bench:send_lua', function(count, target)
				for i = 1, count do TriggerEvent(target, 1, 'two', 3.5, true, list) end
			end)
		)");
		return true;
	}();
}

// The tuple's order must match the senders' parameters: the count, then the target event.
std::function<void()> SendBatch(const char* sender, const char* target)
{
	msgpack::sbuffer buffer;
	msgpack::pack(buffer, std::make_tuple(kEventBatch, std::string(target)));
	std::string payload(buffer.data(), buffer.size());
	return [sender, payload] { GetWorld().Trigger(sender, payload); };
}

void EventFiveArgumentsJavaScriptToLua(benchmark::State& state)
{
	StartEventResources();
	// Both sides share the Lua listener and differ only in the sender, so the ratio shows what
	// sending from JavaScript changes.
	Compare(state, {"js_to_lua", SendBatch("bench:send_js", "bench:five_lua")},
	        {"lua_to_lua", SendBatch("bench:send_lua", "bench:five_lua")}, kEventBatch);
}
BENCHMARK(EventFiveArgumentsJavaScriptToLua)->Unit(benchmark::kMicrosecond);

void EventFiveArgumentsLuaToJavaScript(benchmark::State& state)
{
	StartEventResources();
	// Here the sender is the same and the listener differs, so the ratio shows the cost of
	// receiving in JavaScript.
	Compare(state, {"lua_to_js", SendBatch("bench:send_lua", "bench:five_js")},
	        {"lua_to_lua", SendBatch("bench:send_lua", "bench:five_lua")}, kEventBatch);
}
BENCHMARK(EventFiveArgumentsLuaToJavaScript)->Unit(benchmark::kMicrosecond);

// Each language offers a function through an event; each caller keeps the
// reference it receives and calls it a batch of times.
void StartReferenceResources()
{
	static bool started = [] {
		// The offering handlers build the reply event from the prefix they are given:
		// 'bench:call_js' leads to 'bench:call_js_from_js' from this resource and
		// 'bench:call_js_from_lua' from the next.
		GetWorld().Start("offer_js", Language::JavaScript, R"(
			AddEventHandler('bench:offer', (to) => TriggerEvent(to + '_from_js', (x) => x + 1));
		)");
		GetWorld().Start("offer_lua", Language::Lua, R"(
			AddEventHandler('bench:offer', function(to) TriggerEvent(to .. '_from_lua', function(x) return x + 1 end) end)
		)");
		// References are held by the language that offered them. Feeding each result into the next
		// call makes every round trip deliver its value: a batch of 1,000 takes x from 0 to 1,000.
		GetWorld().Start("call_js", Language::JavaScript, R"(
			const held = {};
			AddEventHandler('bench:call_js_from_lua', (f) => { held.lua = f; });
			AddEventHandler('bench:call_js_from_js', (f) => { held.js = f; });
			AddEventHandler('bench:calls_js', (count, from) => {
				const f = held[from];
				let x = 0;
				for (let i = 0; i < count; i++) x = f(x);
			});
		)");
		GetWorld().Start("call_lua", Language::Lua, R"(
			local held = {}
			AddEventHandler('bench:call_lua_from_lua', function(f) held.lua = f end)
			AddEventHandler('bench:call_lua_from_js', function(f) held.js = f end)
			AddEventHandler('bench:calls_lua', function(count, from)
				local f, x = held[from], 0
				for i = 1, count do x = f(x) end
			end)
		)");
		// Sent last, once the offering and calling resources have all registered their handlers.
		// Each offer reaches both offering resources, so these two fill all four held references.
		msgpack::sbuffer js;
		msgpack::pack(js, std::make_tuple(std::string("bench:call_js")));
		GetWorld().Trigger("bench:offer", std::string(js.data(), js.size()));
		msgpack::sbuffer lua;
		msgpack::pack(lua, std::make_tuple(std::string("bench:call_lua")));
		GetWorld().Trigger("bench:offer", std::string(lua.data(), lua.size()));
		return true;
	}();
}

// `from` must be "js" or "lua", the keys under which the callers hold their references.
std::function<void()> CallBatch(const char* caller, const char* from)
{
	msgpack::sbuffer buffer;
	msgpack::pack(buffer, std::make_tuple(kEventBatch, std::string(from)));
	std::string payload(buffer.data(), buffer.size());
	return [caller, payload] { GetWorld().Trigger(caller, payload); };
}

void ReferenceRoundTripLuaToJavaScript(benchmark::State& state)
{
	StartReferenceResources();
	// The Lua caller is common to both sides, so only the language of the called function varies.
	Compare(state, {"lua_calls_js", CallBatch("bench:calls_lua", "js")},
	        {"lua_calls_lua", CallBatch("bench:calls_lua", "lua")}, kEventBatch);
}
BENCHMARK(ReferenceRoundTripLuaToJavaScript)->Unit(benchmark::kMicrosecond);

void ReferenceRoundTripJavaScriptToLua(benchmark::State& state)
{
	StartReferenceResources();
	// Now the called function is Lua on both sides and the caller varies.
	Compare(state, {"js_calls_lua", CallBatch("bench:calls_js", "lua")},
	        {"lua_calls_lua", CallBatch("bench:calls_lua", "lua")}, kEventBatch);
}
BENCHMARK(ReferenceRoundTripJavaScriptToLua)->Unit(benchmark::kMicrosecond);

// One start and stop of a resource with one small script.
void StartAndStopResource(benchmark::State& state)
{
	// Created but not started, so every timed run goes from stopped to started and back. The
	// lambdas need no capture because these variables are static.
	static auto js = GetWorld().Create("cycle_js", Language::JavaScript, "let started = true;\n");
	static auto lua = GetWorld().Create("cycle_lua", Language::Lua, "local started = true\n");
	Compare(state, {"js", [] { js->Start(); js->Stop(); }}, {"lua", [] { lua->Start(); lua->Stop(); }}, 1);
}
BENCHMARK(StartAndStopResource)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
	console::AddChannelFilter("scripting", console::kFilterDrop);
	StartLoadedComponents();
	vfs::Mount(fwRefContainer<vfs::Device>(new vfs::RelativeDevice(std::string(QUOVAN_BIN_DIR) + "/ostra/")), "ostra:/");
	// The handler does nothing, so the native figures measure the path from script to host and
	// back. It is registered under the name whose hash the scripts call.
	ky::ScriptEngine::RegisterNativeHandler(kNoopNative, [](ky::ScriptContext&) {});
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	// The process ends without destructors (the loaded components are never
	// torn down), so the scratch folder goes here.
	std::filesystem::remove_all(GetWorld().folder);
	// _exit does not flush stdio, so results still buffered would be lost without this.
	std::fflush(stdout);
	_exit(0);
}
