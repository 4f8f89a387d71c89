// The profiler state's life: initialisation from the registry
// configuration, hook and allocator installation with registration as the
// Lua state's one running profile, stopping (closing the open calls with
// their figures) and clearing. The hooks themselves are in LmprofHooks.cpp.

#include "Lmprof.h"

#include "LmprofDialect.h"
#include "LmprofTraceEvents.h"
#include "LuaDialect.h"

#include "lauxlib.h"
#include "lobject.h"
#include "lstate.h"

#include <ctime>
#include <new>

namespace ky::lmprof
{
namespace
{
int RefuseSetHook(lua_State* L)
{
	return luaL_error(L, "Cannot debug.sethook when profiling!");
}

// The fallback applies only when the key is nil. A stored value that can't be read as an integer
// raises an error rather than falling back. The stack is left as it was found.
lua_Integer ConfigInteger(lua_State* L, int key, lua_Integer fallback)
{
	luaL_getsubtable(L, LUA_REGISTRYINDEX, "lmprof");
	lua_rawgeti(L, -1, key);
	lua_Integer value = fallback;
	if (!lua_isnil(L, -1))
	{
		int isInteger = 0;
		value = lua_tointegerx(L, -1, &isInteger);
		if (!isInteger)
		{
			luaL_error(L, "number has no integer representation");
		}
	}
	lua_pop(L, 2);
	return value;
}

std::optional<std::string> ConfigText(lua_State* L, int key)
{
	luaL_getsubtable(L, LUA_REGISTRYINDEX, "lmprof");
	lua_rawgeti(L, -1, key);
	std::optional<std::string> text;
	if (lua_type(L, -1) == LUA_TSTRING)
	{
		text = lua_tostring(L, -1);
	}
	lua_pop(L, 2);
	return text;
}

// Calls the function for each coroutine of the Lua state except L. The main thread is visited on
// its own because Lua doesn't link it into the allgc list, so the walk over the collector's
// objects would miss it.
template<typename F>
void ForOtherThreads(lua_State* L, F&& function)
{
	global_State* g = G(L);
	if (g->mainthread != L)
	{
		function(g->mainthread);
	}
	for (GCObject* object = g->allgc; object; object = object->next)
	{
		if (object->tt == dialect::kThreadObjectTag && gco2th(object) != L)
		{
			function(gco2th(object));
		}
	}
}

// Swaps debug.sethook for RefuseSetHook, or puts the original back, so a script can't replace the
// profiler's hook during a run. The original waits in the configuration table under kSavedSetHook.
// If the global `debug` is not a table, nothing happens.
void HookDebug(lua_State* L, bool restore)
{
	luaL_checkstack(L, 5, "lmprof_hook_debug");
	if (lua_getglobal(L, "debug") != LUA_TTABLE)
	{
		lua_pop(L, 1);
		return;
	}
	luaL_getsubtable(L, LUA_REGISTRYINDEX, "lmprof");
	int saved = lua_rawgeti(L, -1, config::kSavedSetHook);
	lua_pop(L, 1);
	if (!restore)
	{
		// Only when nothing is saved yet. A second install would otherwise save RefuseSetHook as
		// the original, and debug.sethook would stay refused after the profile ends.
		if (saved == LUA_TNIL)
		{
			lua_getfield(L, -2, "sethook");
			lua_rawseti(L, -2, config::kSavedSetHook);
			lua_pushcfunction(L, &RefuseSetHook);
			lua_setfield(L, -3, "sethook");
		}
	}
	else
	{
		if (saved == LUA_TFUNCTION)
		{
			lua_rawgeti(L, -1, config::kSavedSetHook);
			lua_setfield(L, -3, "sethook");
		}
		// Clearing the saved entry lets the next profile save and replace the function again.
		lua_pushnil(L);
		lua_rawseti(L, -2, config::kSavedSetHook);
	}
	lua_pop(L, 2);
}

// Stands in front of the Lua state's allocator and counts growth and shrinkage separately.
// Resizing a block from 100 to 160 bytes adds 60 to allocated; freeing it later adds 160 to
// deallocated. The request itself is passed on unchanged.
void* AllocHook(void* userData, void* block, size_t oldSize, size_t newSize)
{
	auto* S = static_cast<State*>(userData);
	// For a new block Lua passes a null pointer and uses oldSize for the kind of object, not for a
	// size, so it must count as 0.
	size_t old = block ? oldSize : 0;
	if (!S->Has(state::kIgnoreAlloc))
	{
		if (newSize > old)
		{
			S->now.allocated += newSize - old;
		}
		else if (old > newSize)
		{
			S->now.deallocated += old - newSize;
		}
	}
	return S->savedAllocator(S->savedAllocatorData, block, oldSize, newSize);
}

// Leaves a thread alone when it is the one to skip, is dead or already carries this hook. The
// stack is prepared before the hook goes in; SampleHook is the one hook that gets none here.
void SetThreadHook(lua_State* L, lua_State* thread, State* S, lua_State* skip)
{
	if (thread == skip || IsDeadThread(thread) || lua_gethook(thread) == S->hook)
	{
		return;
	}
	if (S->hook && S->hook != &SampleHook)
	{
		ThreadStack(L, thread, S);
	}
	if (S->hook && S->hookMask)
	{
		lua_sethook(thread, S->hook, S->hookMask, S->hookCount);
	}
}

// 0 on success, 2 when this state already runs or failed, 4 when another
// profile is registered.
int Activate(lua_State* L, State* S, int object, lua_Hook hook, bool wrapAllocator)
{
	// Both refusals come before anything is changed, so a failed start leaves the registry, the
	// hooks and the profile that is already running untouched.
	if (S->Has(state::kRunning | state::kError))
	{
		return 2;
	}
	if (State* registered = GetSingleton(L); registered && registered->Has(state::kRunning))
	{
		return 4;
	}
	lua_pushvalue(L, object);
	lua_setfield(L, LUA_REGISTRYINDEX, kSingletonKey);
	HookDebug(L, false);
	FreeStackTable(L);
	ThreadInfoGc(L, nullptr);

	S->state &= ~(state::kIgnoreAlloc | state::kIgnoreNext | state::kRestoreGc);
	S->state |= state::kStarting | state::kRunning;
	S->options &= ~option::kReinitClock;
	S->mainThread = L;
	// The same reading becomes the current time and the zero point of the trace, which Normalise
	// later subtracts from every event.
	S->now.time = S->clock();
	SetTraceStart(S, S->now.time);

	// The collector is stopped only if it was running, and kRestoreGc remembers that.
	// PopRemainingStacks then restarts it only in that case and leaves a collector the script had
	// stopped itself alone.
	if (S->HasOption(option::kDisableGc) && lua_gc(L, LUA_GCISRUNNING, 0))
	{
		S->state |= state::kRestoreGc;
		lua_gc(L, LUA_GCSTOP, 0);
	}
	if (hook)
	{
		int mask = S->HasMode(mode::kInstrument | mode::kMemory) ? (LUA_MASKCALL | LUA_MASKRET) : 0;
		mask |= S->HasMode(mode::kLines) ? LUA_MASKLINE : 0;
		int count = 0;
		// In trace or callback mode the count hook is used only with a sample callback and
		// single_thread. Without trace or callback, sample mode and a positive instruction count
		// are enough.
		if (S->HasMode(mode::kSample) && S->instructions > 0 &&
		    (!S->TraceOrCallback() || (S->sampleCallback && S->HasMode(mode::kSingleThread))))
		{
			mask |= LUA_MASKCOUNT;
			count = S->instructions;
		}
		S->hook = hook;
		S->hookMask = mask;
		S->hookCount = count;
		if (S->HasOption(option::kGcCount) && !S->HasOption(option::kSplit))
		{
			// Lua reports whole kilobytes and the remaining bytes separately: 3 and 200 give 3 *
			// 1024 + 200 = 3272 bytes as the starting figure.
			S->now.allocated = static_cast<uint64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 +
			                   static_cast<uint64_t>(lua_gc(L, LUA_GCCOUNTB, 0));
		}
		SetThreadHook(L, L, S, nullptr);
		if (!S->HasMode(mode::kSingleThread))
		{
			ForOtherThreads(L, [&](lua_State* thread) { SetThreadHook(L, thread, S, L); });
		}
	}
	// Wrapped after the hooks are in place, so what the setup above allocates is not counted as
	// the script's memory.
	if (wrapAllocator)
	{
		lua_setallocf(L, &AllocHook, S);
	}
	S->state &= ~state::kStarting;
	return 0;
}
}

State* NewStateObject(lua_State* L)
{
	// The State is constructed before the metatable is attached, so no metamethod can reach raw
	// memory.
	void* memory = dialect::NewUserdata(L, sizeof(State));
	auto* S = new (memory) State();
	PushProfilerMetatable(L);
	lua_setmetatable(L, -2);
	return S;
}

// Resets every field and then fills in the configuration. With a null L it stops after the reset;
// ClearSingleton uses that to blank a finished transient profile.
void InitializeState(lua_State* L, State* S, uint32_t profileMode, ErrorCallback errorCallback)
{
	*S = State{};
	S->clock = &SteadyNanoseconds;
	// With single_thread, memory counts like time: what other coroutines do
	// between two events of the measured thread counts to its open call.
	S->mode = profileMode;
	S->errorCallback = errorCallback;
	S->hashSize = 0;
	S->threshold = 0;
	S->counterFrequency = 0;
	if (!L)
	{
		return;
	}
	luaL_checkstack(L, 4, "lmprof_initialize_state");
	S->options = static_cast<uint32_t>(ConfigInteger(L, config::kOptions, option::kDefaults));
	// Remembered here and used twice: AllocHook forwards each request to it, and
	// PopRemainingStacks reinstates it.
	S->savedAllocator = lua_getallocf(L, &S->savedAllocatorData);
	S->configuredProcessId = static_cast<uint64_t>(ConfigInteger(L, config::kProcess, 1));
	S->configuredThreadId = 3;
	lua_State* main = G(L)->mainthread;
	if (S->HasOption(option::kSplit) && (main == L || !IsDeadThread(main)))
	{
		S->configuredThreadId = ThreadId(L, main);
	}
	S->now.processId = S->configuredProcessId;
	S->now.threadId = S->configuredThreadId;

	if (lua_getglobal(L, "coroutine") == LUA_TTABLE)
	{
		lua_getfield(L, -1, "yield");
		if (lua_iscfunction(L, -1))
		{
			// The address of the C function behind coroutine.yield serves as its identity. It is
			// taken only if the field holds a C function.
			S->yieldIdentity = reinterpret_cast<uint64_t>(lua_tocfunction(L, -1));
		}
		lua_pop(L, 1);
	}
	lua_pop(L, 1);

	S->pageLimit = static_cast<uint64_t>(ConfigInteger(L, config::kPageLimit, 0));
	S->counterFrequency = ConfigInteger(L, config::kCounterFrequency, 20);
	S->hashSize = static_cast<uint64_t>(ConfigInteger(L, config::kHashSize, 257));
	S->threshold = static_cast<uint64_t>(ConfigInteger(L, config::kThreshold, 1));
	S->instructions = static_cast<int32_t>(ConfigInteger(L, config::kInstructions, 0));
	S->url = ConfigText(L, config::kUrl);
	S->name = ConfigText(L, config::kName);
	S->state |= state::kIgnoreNext;
}

// The event list must exist before InstallHooks, because its callbacks decide which hook is chosen
// and Activate writes the start time into it. time mode installs no hook and so gets no list.
int StartProfile(lua_State* L, State* S, int object)
{
	if (!S->HasMode(mode::kTime) && S->HasMode(mode::kTrace) && !CreateEventList(L, S))
	{
		ProfilingError(L, S, "Unable to create a TraceEvent list");
	}
	return InstallHooks(L, S, object);
}

int InstallHooks(lua_State* L, State* S, int object)
{
	lua_Hook hook = nullptr;
	if (!S->HasMode(mode::kTime))
	{
		bool measures = S->HasMode(mode::kInstrument | mode::kSample | mode::kMemory);
		if (!measures)
		{
			ProfilingError(L, S, S->TraceOrCallback() ? "Unknown trace mode: %s" : "Unknown profile mode: %s",
			               std::to_string(S->mode).c_str());
		}
		if (S->TraceOrCallback())
		{
			hook = &TraceHook;
		}
		else
		{
			hook = S->HasMode(mode::kSample) && !S->HasMode(mode::kInstrument) ? &SampleHook : &InstrumentHook;
		}
		if (!S->records)
		{
			// ClearSingleton drops the records at the end of a profile, so a persistent object
			// gets a fresh table here. The fallback of 257 also covers a state initialised without
			// a Lua state, whose hashSize is 0.
			S->records = std::make_unique<RecordTable>(S->hashSize ? S->hashSize : 257);
		}
	}
	switch (Activate(L, S, object, hook, S->HasMode(mode::kMemory)))
	{
	case 2:
		luaL_error(L, "profiler state already running");
		break;
	case 4:
		luaL_error(L, "could not register profiler singleton");
		break;
	default:
		break;
	}
	return 1;
}

uint64_t SteadyNanoseconds()
{
	// The steady clock read without its library layers: every hook event
	// reads it twice.
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

State* GetSingleton(lua_State* L)
{
	// With nothing registered the field is nil, lua_touserdata gives null, and so does this
	// function.
	lua_getfield(L, LUA_REGISTRYINDEX, kSingletonKey);
	auto* S = static_cast<State*>(lua_touserdata(L, -1));
	lua_pop(L, 1);
	return S;
}

// Ends a running profile and undoes what Activate installed: allocator, collector and hooks. A
// second call returns at once because kRunning is gone. With `account` false the open calls are
// dropped without figures, as after an error.
void PopRemainingStacks(lua_State* L, State* S, bool account)
{
	if (!S->Has(state::kRunning))
	{
		return;
	}
	if (account)
	{
		luaL_checkstack(L, 4, "pop_remaining_stacks");
		CloseOpenSlices(L, S);
		if (!S->HasMode(mode::kTime | mode::kTrace | mode::kCallback) &&
		    S->HasMode(mode::kInstrument | mode::kSample | mode::kMemory))
		{
			// One clock reading closes every open call on every stack, so they all end at the same
			// moment.
			S->now.time = S->clock();
			ForEachStoredStack(L, [&](Stack& stack) {
				while (stack.top > 0)
				{
					StackPop(stack, S->now);
				}
			});
		}
	}
	void* allocatorData = nullptr;
	// Replaced only if the current allocator is still this state's AllocHook; one that belongs to
	// something else stays in place.
	if (lua_getallocf(L, &allocatorData) == &AllocHook && allocatorData == S)
	{
		lua_setallocf(L, S->savedAllocator, S->savedAllocatorData);
	}
	if (S->Has(state::kRestoreGc))
	{
		lua_gc(L, LUA_GCRESTART, 0);
	}
	S->state &= ~(state::kStarting | state::kRunning | state::kRestoreGc);
	if (S->hook)
	{
		ClearThread(L, L, S, nullptr);
		if (!S->HasMode(mode::kSingleThread))
		{
			ForOtherThreads(L, [&](lua_State* thread) { ClearThread(L, thread, S, L); });
		}
	}
}

void ClearSingleton(lua_State* L, State* S)
{
	if (S->TraceOrCallback())
	{
		// Must run while context is still set: for a trace this call frees the event list. The
		// pointers are nulled afterwards so that nothing reaches the freed list.
		if (S->freeCallback)
		{
			S->freeCallback(L, S->context);
		}
		S->context = nullptr;
		S->scopeCallback = nullptr;
		S->routineCallback = nullptr;
		S->sampleCallback = nullptr;
		S->freeCallback = nullptr;
	}
	S->records.reset();
	bool registered = GetSingleton(L) == S;
	// A persistent object keeps its mode, options and configuration and loses only the run's
	// position and figures. A transient one is blanked completely.
	if (S->Has(state::kPersistent))
	{
		S->currentThread = nullptr;
		S->currentStack = nullptr;
		S->now = Measure{S->configuredProcessId, S->configuredThreadId};
		S->stackCounter = 0;
	}
	else
	{
		// A failed transient profile stays in error.
		uint32_t failed = S->state & state::kError;
		InitializeState(nullptr, S, 0, nullptr);
		S->state |= failed;
	}
	if (registered)
	{
		luaL_checkstack(L, 4, "lmprof_clear_singleton");
		lua_pushnil(L);
		lua_setfield(L, LUA_REGISTRYINDEX, kSingletonKey);
		HookDebug(L, true);
		FreeStackTable(L);
		ThreadInfoGc(L, nullptr);
	}
}

// After an error a persistent object loses the error flag and can be started again. A transient
// one keeps it, and Activate then refuses it with code 2.
void DefaultErrorCallback(lua_State* L, State* S, const char*, const char*)
{
	PopRemainingStacks(L, S, false);
	ClearSingleton(L, S);
	if (S->Has(state::kPersistent))
	{
		S->state &= ~state::kError;
	}
}

std::string FunctionName(lua_State* L, uint64_t threadId, const char* defaultName)
{
	PushConfigTable(L, config::kThreadNames);
	lua_rawgeti(L, -1, static_cast<lua_Integer>(threadId));
	std::string name = defaultName;
	if (!lua_isnil(L, -1))
	{
		name = luaL_checkstring(L, -1);
	}
	lua_pop(L, 2);
	return name;
}

void ProfilingError(lua_State* L, State* S, const char* format, const char* argument)
{
	// Set before the callback runs: kIgnoreAlloc stops AllocHook from counting what the error
	// handling allocates, and ClearSingleton reads kError to decide what a transient object keeps.
	S->state |= state::kError | state::kIgnoreAlloc;
	if (S->errorCallback)
	{
		S->errorCallback(L, S, format, argument);
	}
	// The message gets the position of the function at level 1 in front. By now the callback may
	// have blanked the state, so only format and argument are used from here on.
	luaL_where(L, 1);
	lua_pushfstring(L, format, argument);
	lua_concat(L, 2);
	lua_error(L);
	__builtin_unreachable();
}
}
