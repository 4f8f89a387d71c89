// The script host's hot paths, measured through the interfaces a runtime
// uses: a native call by hash, one event fanned out to N resources, and a
// function reference called with msgpack arguments and answered.

#include "ComponentBench.h"
#include "Resource.h"
#include "ResourceCallbackComponent.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "ResourceMetaDataComponent.h"
#include "ResourceScriptingComponent.h"
#include "ScriptEngine.h"
#include "console/Console.h"

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

namespace
{
class ListLoader : public ky::ResourceMetaDataLoader
{
public:
	// Every resource gets the same single script entry and the path is ignored, so the shared
	// folder needs no manifest, only main.bench.
	std::optional<std::string> LoadMetaData(ky::ResourceMetaDataComponent* component, const std::string&) override
	{
		component->AddMetaData("server_script", "main.bench", {});
		return std::nullopt;
	}
};

// One manager and a folder of resources whose scripts register for "tick".
struct World
{
	fwRefContainer<ky::ResourceManager> manager;
	std::vector<fwRefContainer<ky::Resource>> resources;
	std::string folder;

	World()
	{
		// mkdtemp writes the unique suffix over the X characters in place, so the pattern has to
		// be a mutable string.
		std::string pattern = (std::filesystem::temp_directory_path() / "scripting-bench-XXXXXX").string();
		folder = mkdtemp(pattern.data());
		// The temporary stream closes at the end of this statement, so the script is complete on
		// disk before a resource loads it. Its one word is the event name that EventFanOut
		// triggers.
		std::ofstream(folder + "/main.bench") << "tick\n";
		manager = fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager());
		manager->MakeCurrent();
	}

	~World() { std::filesystem::remove_all(folder); }

	// Grows the list up to count and never shrinks it. With one resource present, Grow(10) adds
	// bench1 to bench9, and Grow(1) after that does nothing.
	void Grow(size_t count)
	{
		while (resources.size() < count)
		{
			auto resource = manager->CreateResource("bench" + std::to_string(resources.size()), {});
			// The loader is set before LoadFrom, since the folder itself holds no metadata to
			// read.
			resource->GetComponent<ky::ResourceMetaDataComponent>()->SetMetaDataLoader(
				fwRefContainer<ky::ResourceMetaDataLoader>(new ListLoader()));
			resource->LoadFrom(folder);
			resource->Start();
			resources.push_back(resource);
		}
	}
};

// Built on first use and shared by the benchmarks here, so resources created by one are still
// there for the next.
World& GetWorld()
{
	static World* world = new World();
	return *world;
}

constexpr uint64_t kNoopNative = 0x6E6F6F70;

// What a native costs the host: lookup, context, call, result count. The
// handler carries some state, as bound natives do.
void RegisterNoopNative()
{
	// Static because the registered handler keeps a pointer to it after this function has
	// returned.
	static int64_t counter = 0;
	int64_t* counterRef = &counter;
	int64_t step = 1;
	// Stays null, so the handler's conditional adds 0 and each call raises the counter by exactly
	// 1.
	int64_t* unused = nullptr;
	ky::ScriptEngine::RegisterNativeHandler(kNoopNative, [counterRef, step, unused](ky::ScriptContext& context) {
		*counterRef += step + (unused ? 1 : 0);
		context.SetResult(*counterRef);
	});
}

void InvokeNative(benchmark::State& state, uint64_t native)
{
	auto& world = GetWorld();
	world.Grow(1);
	auto host = world.resources[0]->GetComponent<ky::ResourceScriptingComponent>()->GetScriptHost();

	ky::NativeCallContext call{};
	for (auto _ : state)
	{
		// Both fields are set again for every call, so no iteration depends on what the previous
		// one left in the context.
		call.numArguments = 0;
		call.nativeIdentifier = native;
		host->InvokeNative(call);
		benchmark::DoNotOptimize(call.slots[0]);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(InvokeNative, NoopByHash, kNoopNative);
BENCHMARK_CAPTURE(InvokeNative, GameTimerByHash, 0xA4EA0691);

// The lookup the host avoids: a copy of the handler for each call.
void CopyHandlerAndCall(benchmark::State& state)
{
	ky::NativeCallContext call{};
	for (auto _ : state)
	{
		// Fetched inside the loop so that each iteration pays for the lookup and the copy. The
		// dereference below relies on RegisterNoopNative having run, which main does before the
		// benchmarks.
		auto handler = ky::ScriptEngine::GetNativeHandler(kNoopNative);
		ky::ScriptContext context(call.slots, 0);
		(*handler)(context);
		benchmark::DoNotOptimize(call.slots[0]);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CopyHandlerAndCall);

void EventFanOut(benchmark::State& state)
{
	auto& world = GetWorld();
	world.Grow(static_cast<size_t>(state.range(0)));
	auto events = world.manager->GetComponent<ky::ResourceEventManagerComponent>();
	// Only the first N resources take part: the others stop for the run.
	for (size_t i = 0; i < world.resources.size(); ++i)
	{
		// The world may hold more resources than this run asks for. With 100 present and a range
		// of 10, numbers 0 to 9 are started and 10 to 99 stopped.
		if (i < static_cast<size_t>(state.range(0)))
		{
			world.resources[i]->Start();
		}
		else
		{
			world.resources[i]->Stop();
		}
	}

	msgpack::sbuffer payload;
	// Packed once as a three-element array, outside the loop, so serialization is not part of the
	// measured time.
	msgpack::pack(payload, std::make_tuple(1, "two", 3.0));
	std::string bytes(payload.data(), payload.size());
	for (auto _ : state)
	{
		events->TriggerEvent("tick", bytes, "net:1");
	}
	// An item is one event for one resource: 50 iterations over 100 resources count as 5000 items,
	// which makes the rates comparable across ranges.
	state.SetItemsProcessed(state.iterations() * state.range(0));
	state.counters["resources"] = static_cast<double>(state.range(0));
}
BENCHMARK(EventFanOut)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void ScriptReferenceRoundTrip(benchmark::State& state)
{
	auto& world = GetWorld();
	world.Grow(1);
	world.resources[0]->Start();
	auto scripting = world.resources[0]->GetComponent<ky::ResourceScriptingComponent>();
	int32_t instanceId = 0;
	scripting->ForAllRuntimes([&](IScriptRuntime* runtime) { instanceId = runtime->GetInstanceId(); });
	// A reference reads resource:instance:index, for example "bench0:3:1" for a runtime with ID 3.
	// The index can be any number, because the bench runtime's CallRef does not look at it.
	std::string reference = world.resources[0]->GetName() + ":" + std::to_string(instanceId) + ":1";

	msgpack::sbuffer payload;
	msgpack::pack(payload, std::make_tuple("hello", 42));
	std::string bytes(payload.data(), payload.size());
	for (auto _ : state)
	{
		auto result = world.manager->CallReference(reference, bytes);
		benchmark::DoNotOptimize(result.data());
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScriptReferenceRoundTrip);

// Unlike ScriptReferenceRoundTrip, the call enters through a resource's script host and ends in a
// C++ lambda instead of a script runtime.
void NativeCallbackRoundTrip(benchmark::State& state)
{
	auto& world = GetWorld();
	world.Grow(1);
	world.resources[0]->Start();
	auto host = world.resources[0]->GetComponent<ky::ResourceScriptingComponent>()->GetScriptHost();
	int64_t sum = 0;
	// The lambda captures sum by reference, so it may only be called while this function runs. It
	// reads element 1 of the packed array, the 42, so three calls bring sum to 126.
	std::string reference = world.manager->GetComponent<ky::ResourceCallbackComponent>()->CreateCallback(
		[&](const msgpack::object_handle& arguments) { sum += arguments.get().via.array.ptr[1].as<int64_t>(); });

	msgpack::sbuffer payload;
	msgpack::pack(payload, std::make_tuple("hello", 42));
	for (auto _ : state)
	{
		// Declared inside the loop so that each returned buffer is released before the next call.
		ky::OMPtr<IScriptBuffer> result;
		host->InvokeFunctionReference(reference.data(), payload.data(), static_cast<uint32_t>(payload.size()),
		                              result.GetAddressOf());
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NativeCallbackRoundTrip);
}

int main(int argc, char** argv)
{
	// A thousand resources starting would print a thousand lines.
	console::AddChannelFilter("scripting", console::kFilterDrop);
	StartLoadedComponents();

	// Has to precede the benchmarks, since two of them find their handler under kNoopNative.
	RegisterNoopNative();

	bench::RunAndExit(argc, argv);
}
