// The table-driven reading natives beside hand-written handlers for the
// same natives (written here only), each called as the script host calls a
// native: looked up in the natives table by hash and run on a call context.
// The Lua runtime's own packing of arguments and results is the same for
// both and not part of the timing.
//
//   Coords/Table, Coords/HandWritten: GET_ENTITY_COORDS on an automobile.
//   EngineRunning/Table, EngineRunning/HandWritten: GET_IS_VEHICLE_ENGINE_RUNNING.
// Target: each table figure within 10% of its hand-written peer.

#include "StateTestSupport.h"

#include "core/GameModeFlags.h"
#include "NativeHash.h"
#include "ScriptContext.h"
#include "ScriptEngine.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include <benchmark/benchmark.h>
#include <fmt/printf.h>

#include <cstring>
#include <stdexcept>

namespace
{
struct World
{
	World()
	{
		instance = new state_test::TestInstance({{"tandem", "legacy"}});
		instance->AddRef();
		instance->Create();
		ky::ServerGameState* engine = instance->Engine();
		auto car = engine->CreateEntityFromTree(0, ky::sync::MakeSyncTree(0));
		handle = engine->MakeScriptHandle(car);
	}

	state_test::TestInstance* instance = nullptr;
	int32_t handle = 0;
};

World& GetWorld()
{
	static World world;
	return world;
}

ky::sync::SyncEntityRef Resolve(ky::ScriptContext& context)
{
	int32_t handle = context.GetArgument<int32_t>(0);
	ky::ServerGameState* engine = ky::ServerGameState::GetInstance();
	ky::sync::SyncEntityRef entity = engine ? engine->GetEntityByHandle(handle) : ky::sync::SyncEntityRef{};
	if (!entity || !entity->syncTree)
	{
		throw std::runtime_error(fmt::sprintf("Tried to access invalid entity: %d", handle));
	}
	return entity;
}

void HandWrittenCoords(ky::ScriptContext& context)
{
	ky::sync::SyncEntityRef entity = Resolve(context);
	float position[3];
	entity->syncTree->GetPosition(position);
	uint64_t* slots = context.GetSlots();
	for (int i = 0; i < 3; ++i)
	{
		slots[i] = 0;
		std::memcpy(&slots[i], &position[i], sizeof(float));
	}
}

void HandWrittenEngineRunning(ky::ScriptContext& context)
{
	ky::sync::SyncEntityRef entity = Resolve(context);
	const auto* state = entity->syncTree->GetVehicleGameState();
	context.SetResult<int32_t>(state && state->isEngineOn ? 1 : 0);
}

void Call(benchmark::State& state, const char* native)
{
	World& world = GetWorld();
	const uint64_t hash = ky::HashNativeName(native);
	uint64_t slots[ky::kMaxNativeSlots] = {};
	for (auto _ : state)
	{
		slots[0] = uint64_t(uint32_t(world.handle));
		ky::ScriptContext context(slots, 1);
		(*ky::ScriptEngine::GetNativeHandlerPtr(hash))(context);
		benchmark::DoNotOptimize(slots[0]);
	}
}

const bool g_registered = [] {
	ky::SetEnforcedGameBuild("3258");
	state_test::PrepareEngineLibraries();
	ky::ScriptEngine::RegisterNativeHandler("BENCH_HAND_WRITTEN_COORDS", &HandWrittenCoords);
	ky::ScriptEngine::RegisterNativeHandler("BENCH_HAND_WRITTEN_ENGINE_RUNNING", &HandWrittenEngineRunning);
	benchmark::RegisterBenchmark("Coords/Table", Call, "GET_ENTITY_COORDS");
	benchmark::RegisterBenchmark("Coords/HandWritten", Call, "BENCH_HAND_WRITTEN_COORDS");
	benchmark::RegisterBenchmark("EngineRunning/Table", Call, "GET_IS_VEHICLE_ENGINE_RUNNING");
	benchmark::RegisterBenchmark("EngineRunning/HandWritten", Call, "BENCH_HAND_WRITTEN_ENGINE_RUNNING");
	return true;
}();
}

BENCHMARK_MAIN();
