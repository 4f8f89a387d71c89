#pragma once

// The operations on an lmprof profiler state (see LmprofTypes.h): making
// and starting it, the hooks, pausing and resuming for the runtime's
// integration, stopping and clearing; and the records, thread ids and
// thread stacks kept in the Lua state's registry.
//
// Registry use: "lmprof_singleton" holds the running profile's object;
// registry["lmprof"] is the per-state configuration table with integer
// keys (6 next thread id, 12 ignored functions, 13 thread names, 14 thread
// ids, 15 thread stacks as light userdata).

#include "LmprofTypes.h"

#include <string>

#include "lua.h"

namespace ky::lmprof
{
constexpr const char* kProfilerMetatable = "lmprof_profiler_metatable";
constexpr const char* kSingletonKey = "lmprof_singleton";

namespace config
{
constexpr int kSavedSetHook = 1;
constexpr int kOptions = 2;
constexpr int kThreshold = 3;
constexpr int kInstructions = 4;
constexpr int kHashSize = 5;
constexpr int kNextThreadId = 6;
constexpr int kProcess = 7;
constexpr int kName = 8;
constexpr int kUrl = 9;
constexpr int kPageLimit = 10;
constexpr int kCounterFrequency = 11;
constexpr int kIgnored = 12;
constexpr int kThreadNames = 13;
constexpr int kThreadIds = 14;
constexpr int kStacks = 15;
}

// Pushes registry["lmprof"][key], made as an empty table on first use.
void PushConfigTable(lua_State* L, int key);

// Pushes a new full userdata holding a fresh state, with the profiler
// metatable (its collector quits the profile and destroys the state).
State* NewStateObject(lua_State* L);

// Pushes the profiler metatable with its methods, made on first use.
void PushProfilerMetatable(lua_State* L);

// The module table of require("lmprof").
int OpenModule(lua_State* L);

// Whether the identity is the module's or a profiler's `stop`, whose call
// the hooks do not record.
bool IsStopFunction(uint64_t identity);

void InitializeState(lua_State* L, State* S, uint32_t mode, ErrorCallback errorCallback);

// Chooses and installs the hook and allocator for the mode; 1 on success,
// otherwise raises. The object is at stack index `object`.
int InstallHooks(lua_State* L, State* S, int object);

// A trace profile's event list, then InstallHooks.
int StartProfile(lua_State* L, State* S, int object);

// The hooks (LmprofHooks.cpp): trace and callback profiles, graph profiles,
// sampling without instrument.
void TraceHook(lua_State* L, lua_Debug* ar);
void InstrumentHook(lua_State* L, lua_Debug* ar);
void SampleHook(lua_State* L, lua_Debug* ar);

// At the stop of a trace: ends the slices still open (the current stack's
// frames and scope; every stack's frames with "split").
void CloseOpenSlices(lua_State* L, State* S);

// Raises "Error: %s" with the text of a failed callback's code.
void CheckCallback(lua_State* L, State* S, int result);

// The clock of profiles made from Lua: the steady clock in nanoseconds.
uint64_t SteadyNanoseconds();

State* GetSingleton(lua_State* L);
int Resume(lua_State* L, State* S);
int Pause(lua_State* L, State* S);
void PopRemainingStacks(lua_State* L, State* S, bool account);
void ClearSingleton(lua_State* L, State* S);

// Stops and clears the failed profile: the error callback of every object.
void DefaultErrorCallback(lua_State* L, State* S, const char* format, const char* argument);

// The name stored for the thread id, or the default.
std::string FunctionName(lua_State* L, uint64_t threadId, const char* defaultName);

// Sets the error flag, runs the error callback and raises the Lua error
// with the running code's position.
[[noreturn]] void ProfilingError(lua_State* L, State* S, const char* format, const char* argument = "");

// Records and stacks (LmprofRecords.cpp).
// The identity of the function running in `ar`; reads the call itself, so
// a hook pays no lua_getinfo for it.
uint64_t FunctionIdentity(lua_State* L, lua_Debug* ar);
Record* HashLookup(lua_State* L, State* S, lua_Debug* ar, uint64_t identity, uint64_t parentKey, int32_t parentLine);
uint64_t ThreadId(lua_State* L, lua_State* thread);
Stack* ThreadStack(lua_State* L, lua_State* thread, State* S);
void ClearThread(lua_State* L, lua_State* thread, State* S, lua_State* skip);

// Pops the top frame, adding its figures to its record and its parent.
Frame StackPop(Stack& stack, const Measure& now);

// One instruction-count sample of the running call levels (sampling
// without instrument).
void SampleWalk(lua_State* L, State* S);

// Every stack in registry["lmprof"][15].
template<typename F>
void ForEachStoredStack(lua_State* L, F&& function)
{
	PushConfigTable(L, config::kStacks);
	lua_pushnil(L);
	while (lua_next(L, -2))
	{
		if (auto* stack = static_cast<Stack*>(lua_touserdata(L, -1)))
		{
			function(*stack);
		}
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
}
void FreeStackTable(lua_State* L);
void ThreadInfoGc(lua_State* L, State* S);
bool IsDeadThread(lua_State* thread);

// The number of active call levels of the thread.
int CountCallLevels(lua_State* thread);

// What get_name calls a thread after the call at `ar` (its outermost).
std::string ThreadCallName(lua_State* L, lua_State* thread, lua_Debug* ar);
}
