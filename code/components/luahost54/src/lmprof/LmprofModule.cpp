// The script-facing surface of require("lmprof"): the module functions and
// the profiler object's methods. Objects made by `create` are persistent
// (reset and reusable after a stop); those of the module's `start`,
// `string` and `func` are transient. At most one profile runs per Lua
// state: the registry's "lmprof_singleton".

#include "Lmprof.h"

#include "LmprofReport.h"
#include "LmprofSettings.h"
#include "LmprofTraceEvents.h"

#include "lauxlib.h"

#include <string>

namespace ky::lmprof
{
namespace
{
constexpr const char* kInvalidState = "profiler in an invalid state.";

State* CheckProfiler(lua_State* L)
{
	return static_cast<State*>(luaL_checkudata(L, 1, kProfilerMetatable));
}

bool IsRunning(lua_State* L, const State* S)
{
	return GetSingleton(L) == S && S->Has(state::kRunning);
}

State* RunningProfile(lua_State* L)
{
	State* S = GetSingleton(L);
	return S && S->Has(state::kRunning) ? S : nullptr;
}

void CheckUsable(lua_State* L, const State* S)
{
	if (S->Has(state::kError))
	{
		luaL_error(L, kInvalidState);
	}
}

void CheckCanStart(lua_State* L)
{
	if (RunningProfile(L))
	{
		luaL_error(L, "calling lmprof start function twice");
	}
	if (lua_gethook(L))
	{
		luaL_error(L, "cannot safely debug.sethook");
	}
}

// Pushes a new object, initialised from the Lua state's configuration.
State* NewProfiler(lua_State* L, uint32_t profileMode, bool persistent)
{
	State* S = NewStateObject(L);
	InitializeState(L, S, profileMode, &DefaultErrorCallback);
	if (persistent)
	{
		S->state |= state::kPersistent;
	}
	return S;
}

// Closes the open calls with their figures, pushes the report, clears.
void StopWithReport(lua_State* L, State* S)
{
	bool asText = S->HasOption(option::kOutputString);
	PopRemainingStacks(L, S, true);
	PushReport(L, S, asText);
	ClearSingleton(L, S);
}

void Quit(lua_State* L, State* S)
{
	PopRemainingStacks(L, S, false);
	ClearSingleton(L, S);
}

// Start, one protected call of the value at `callable`, stop: the report.
int ProfileOneCall(lua_State* L, State* S, int object, int callable)
{
	luaL_checkstack(L, 3, "stack_object_profiler");
	StartProfile(L, S, object);
	lua_pushvalue(L, callable);
	if (lua_pcall(L, 0, 0, 0) != LUA_OK)
	{
		std::string message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
		lua_pop(L, 1);
		ProfilingError(L, S, "Profiling Error: %s", message.c_str());
	}
	StopWithReport(L, S);
	return 1;
}

// The chunk of a code text, named by the text itself, pushed.
int LoadCode(lua_State* L, int arg)
{
	size_t length = 0;
	const char* code = luaL_checklstring(L, arg, &length);
	if (luaL_loadbuffer(L, code, length, code) != LUA_OK)
	{
		luaL_error(L, "could not load code string");
	}
	return lua_gettop(L);
}

int CheckFunction(lua_State* L, int arg)
{
	luaL_checktype(L, arg, LUA_TFUNCTION);
	return arg;
}

// The calibration chunk: 10,000,000 calls of an empty function, on one line.
std::string CalibrationChunk()
{
	auto blanks = [](size_t count) { return std::string(count, ' '); };
	return blanks(4) + "do" + blanks(35) + "local t = function() end" + blanks(9) + "for i=1,10000000 do" +
	       blanks(18) + "t()" + blanks(26) + "end" + blanks(26) + "end" + blanks(26);
}

// Module functions.

int ModuleCreate(lua_State* L)
{
	uint32_t profileMode = ReadModeList(L, 1, 0, true);
	NewProfiler(L, profileMode, true);
	return 1;
}

int ModuleStart(lua_State* L)
{
	uint32_t profileMode = ReadModeList(L, 1, 0, true);
	CheckCanStart(L);
	State* S = NewProfiler(L, profileMode, false);
	StartProfile(L, S, lua_gettop(L));
	return 1;
}

int ModuleStop(lua_State* L)
{
	State* S = RunningProfile(L);
	if (!S)
	{
		return luaL_error(L, "Could not stop profiler: profiler state does not exist.");
	}
	// The registry lets go of the object while it is cleared.
	lua_getfield(L, LUA_REGISTRYINDEX, kSingletonKey);
	StopWithReport(L, S);
	return 1;
}

int ModuleQuit(lua_State* L)
{
	if (State* S = RunningProfile(L))
	{
		lua_getfield(L, LUA_REGISTRYINDEX, kSingletonKey);
		Quit(L, S);
	}
	return 0;
}

int ModuleSetOption(lua_State* L)
{
	SetConfigOption(L);
	return 0;
}

int ModuleGetOption(lua_State* L)
{
	return GetConfigOption(L);
}

int ModuleTimeUnit(lua_State* L)
{
	lua_pushstring(L, "nano");
	return 1;
}

int HasIo(lua_State* L)
{
	lua_pushboolean(L, false);
	lua_pushboolean(L, false);
	return 2;
}

int File(lua_State* L)
{
	return luaL_error(L, "luaL_loadfile support not enabled");
}

int ModuleString(lua_State* L)
{
	CheckCanStart(L);
	LoadCode(L, 1);
	// The chunk takes the code's place, so the mode names stay the last arguments.
	lua_replace(L, 1);
	uint32_t profileMode = ReadModeList(L, 2, 0, true);
	State* S = NewProfiler(L, profileMode, false);
	return ProfileOneCall(L, S, lua_gettop(L), 1);
}

int ModuleFunc(lua_State* L)
{
	CheckCanStart(L);
	CheckFunction(L, 1);
	uint32_t profileMode = ReadModeList(L, 2, mode::kSingleThread, true);
	State* S = NewProfiler(L, profileMode, false);
	return ProfileOneCall(L, S, lua_gettop(L), 1);
}

void MarkFunctions(lua_State* L, bool ignored)
{
	PushConfigTable(L, config::kIgnored);
	int table = lua_gettop(L);
	for (int arg = 1; arg < table; ++arg)
	{
		if (lua_type(L, arg) == LUA_TFUNCTION)
		{
			lua_pushvalue(L, arg);
			lua_pushboolean(L, ignored);
			lua_rawset(L, table);
		}
	}
	lua_pop(L, 1);
}

int Ignore(lua_State* L)
{
	MarkFunctions(L, true);
	return 0;
}

int Unignore(lua_State* L)
{
	MarkFunctions(L, false);
	return 0;
}

int IsIgnored(lua_State* L)
{
	int count = lua_gettop(L);
	luaL_checkstack(L, count + 2, "is_ignored");
	PushConfigTable(L, config::kIgnored);
	int table = lua_gettop(L);
	for (int arg = 1; arg <= count; ++arg)
	{
		if (lua_type(L, arg) == LUA_TFUNCTION)
		{
			lua_pushvalue(L, arg);
			lua_rawget(L, table);
		}
		else
		{
			lua_pushboolean(L, false);
		}
	}
	lua_remove(L, table);
	return count;
}

int SetName(lua_State* L)
{
	lua_State* thread = L;
	int nameArg = 1;
	if (lua_gettop(L) >= 2)
	{
		thread = lua_tothread(L, 1);
		luaL_argcheck(L, thread, 1, "thread or string");
		nameArg = 2;
	}
	luaL_checkstring(L, nameArg);
	luaL_argcheck(L, thread == L || !IsDeadThread(thread), 1, "invalid thread");
	luaL_checkstack(L, 6, "lmprof_set_name");
	uint64_t id = ThreadId(L, thread);
	PushConfigTable(L, config::kThreadNames);
	lua_pushvalue(L, nameArg);
	lua_rawseti(L, -2, static_cast<lua_Integer>(id));
	lua_pop(L, 1);
	return 0;
}

int GetName(lua_State* L)
{
	lua_State* thread = L;
	if (!lua_isnone(L, 1))
	{
		thread = lua_tothread(L, 1);
		if (!thread || (thread != L && IsDeadThread(thread)))
		{
			return 0;
		}
	}
	uint64_t id = ThreadId(L, thread);
	PushConfigTable(L, config::kThreadNames);
	if (lua_rawgeti(L, -1, static_cast<lua_Integer>(id)) != LUA_TNIL)
	{
		return 1;
	}
	lua_pop(L, 2);
	int levels = CountCallLevels(thread);
	lua_Debug ar;
	if (levels < 2 || !lua_getstack(thread, levels - 1, &ar) || !lua_getinfo(thread, "Sn", &ar))
	{
		lua_pushnil(L);
		return 1;
	}
	lua_pushstring(L, ThreadCallName(L, thread, &ar).c_str());
	return 1;
}

int ModuleFrame(lua_State* L, bool begin)
{
	State* S = RunningProfile(L);
	if (!S || S->Has(state::kError))
	{
		return luaL_error(L, "invalid profiler state");
	}
	MarkFrame(S, begin);
	return 0;
}

int ModuleBeginFrame(lua_State* L)
{
	return ModuleFrame(L, true);
}

int ModuleEndFrame(lua_State* L)
{
	return ModuleFrame(L, false);
}

// Profiler methods.

int MethodStart(lua_State* L)
{
	State* S = CheckProfiler(L);
	CheckUsable(L, S);
	CheckCanStart(L);
	StartProfile(L, S, 1);
	lua_settop(L, 1);
	return 1;
}

int MethodStop(lua_State* L)
{
	State* S = CheckProfiler(L);
	if (!IsRunning(L, S))
	{
		return luaL_error(L, "Could not stop profiler: profiler state inactive");
	}
	StopWithReport(L, S);
	return 1;
}

int MethodQuit(lua_State* L)
{
	State* S = CheckProfiler(L);
	if (IsRunning(L, S))
	{
		Quit(L, S);
	}
	return 0;
}

int MethodCalibrate(lua_State* L)
{
	State* S = CheckProfiler(L);
	CheckUsable(L, S);
	std::string chunk = CalibrationChunk();
	if (luaL_loadbuffer(L, chunk.data(), chunk.size(), chunk.c_str()) != LUA_OK)
	{
		return luaL_error(L, "could not load calibration string");
	}
	uint64_t before = SteadyNanoseconds();
	if (lua_pcall(L, 0, 0, 0) != LUA_OK)
	{
		return luaL_error(L, "could not call calibration string");
	}
	uint64_t after = SteadyNanoseconds();
	S->calibration = (after > before ? after - before : before - after) / 20000000;
	lua_settop(L, 1);
	return 1;
}

int MethodGetState(lua_State* L)
{
	State* S = CheckProfiler(L);
	lua_pushboolean(L, S->Has(CheckStateName(L, 2)));
	return 1;
}

int MethodGetOption(lua_State* L)
{
	return GetStateOption(L, CheckProfiler(L));
}

int MethodSetOption(lua_State* L)
{
	State* S = CheckProfiler(L);
	CheckUsable(L, S);
	SetStateOption(L, S);
	lua_settop(L, 1);
	return 1;
}

int MethodGetMode(lua_State* L)
{
	return PushModeNames(L, CheckProfiler(L)->mode);
}

int MethodSetMode(lua_State* L)
{
	State* S = CheckProfiler(L);
	CheckUsable(L, S);
	// The running hooks test these bits: a change waits for a stopped profile.
	if (S->Has(state::kRunning))
	{
		return luaL_error(L, "profiler state already running");
	}
	S->mode = ReadModeList(L, 2, 0, false);
	lua_settop(L, 1);
	return 1;
}

int MethodString(lua_State* L)
{
	State* S = CheckProfiler(L);
	CheckUsable(L, S);
	CheckCanStart(L);
	int chunk = LoadCode(L, 2);
	return ProfileOneCall(L, S, 1, chunk);
}

int MethodFunc(lua_State* L)
{
	State* S = CheckProfiler(L);
	CheckUsable(L, S);
	CheckCanStart(L);
	return ProfileOneCall(L, S, 1, CheckFunction(L, 2));
}

int MethodFrame(lua_State* L, bool begin)
{
	State* S = CheckProfiler(L);
	CheckUsable(L, S);
	if (!IsRunning(L, S))
	{
		return luaL_error(L, "invalid profiler state");
	}
	MarkFrame(S, begin);
	lua_settop(L, 1);
	return 1;
}

int MethodBeginFrame(lua_State* L)
{
	return MethodFrame(L, true);
}

int MethodEndFrame(lua_State* L)
{
	return MethodFrame(L, false);
}

// A collected or closed object is fully released, persistent or not.
void Release(lua_State* L, State* S)
{
	S->state &= ~state::kPersistent;
	Quit(L, S);
}

int MethodCollect(lua_State* L)
{
	if (auto* S = static_cast<State*>(luaL_testudata(L, 1, kProfilerMetatable)))
	{
		Release(L, S);
		S->~State();
	}
	return 0;
}

int MethodClose(lua_State* L)
{
	State* S = CheckProfiler(L);
	Release(L, S);
	// Without its metatable the object is never collected through __gc.
	*S = State{};
	lua_pushnil(L);
	lua_setmetatable(L, 1);
	return 0;
}

int MethodToString(lua_State* L)
{
	State* S = CheckProfiler(L);
	const char* kind = S->HasMode(mode::kTrace) ? "TraceEventProfiler"
	                   : S->HasMode(mode::kCallback) ? "CallbackProfiler"
	                                                 : "Profiler";
	const char* status = S->Has(state::kError) ? "Error" : IsRunning(L, S) ? "Active" : "Inactive";
	lua_pushfstring(L, "%s<%s>", kind, status);
	return 1;
}

int CollectStackTable(lua_State* L)
{
	lua_pushnil(L);
	while (lua_next(L, 1))
	{
		if (lua_islightuserdata(L, -1))
		{
			delete static_cast<Stack*>(lua_touserdata(L, -1));
		}
		lua_pop(L, 1);
		lua_pushvalue(L, -1);
		lua_pushnil(L);
		lua_rawset(L, 1);
	}
	return 0;
}

constexpr luaL_Reg kModuleFunctions[] = {
	{ "create", &ModuleCreate },
	{ "start", &ModuleStart },
	{ "stop", &ModuleStop },
	{ "quit", &ModuleQuit },
	{ "set_option", &ModuleSetOption },
	{ "get_option", &ModuleGetOption },
	{ "time_unit", &ModuleTimeUnit },
	{ "has_io", &HasIo },
	{ "file", &File },
	{ "string", &ModuleString },
	{ "func", &ModuleFunc },
	{ "ignore", &Ignore },
	{ "unignore", &Unignore },
	{ "is_ignored", &IsIgnored },
	{ "get_name", &GetName },
	{ "set_name", &SetName },
	{ "begin_frame", &ModuleBeginFrame },
	{ "end_frame", &ModuleEndFrame },
	{ nullptr, nullptr },
};

constexpr luaL_Reg kMethods[] = {
	{ "start", &MethodStart },
	{ "stop", &MethodStop },
	{ "quit", &MethodQuit },
	{ "calibrate", &MethodCalibrate },
	{ "get_state", &MethodGetState },
	{ "get_option", &MethodGetOption },
	{ "set_option", &MethodSetOption },
	{ "get_mode", &MethodGetMode },
	{ "set_mode", &MethodSetMode },
	{ "file", &File },
	{ "string", &MethodString },
	{ "func", &MethodFunc },
	{ "begin_frame", &MethodBeginFrame },
	{ "end_frame", &MethodEndFrame },
	{ "__gc", &MethodCollect },
	{ "__close", &MethodClose },
	{ "__tostring", &MethodToString },
	{ nullptr, nullptr },
};
}

void PushProfilerMetatable(lua_State* L)
{
	if (luaL_newmetatable(L, kProfilerMetatable))
	{
		luaL_setfuncs(L, kMethods, 0);
		lua_pushvalue(L, -1);
		lua_setfield(L, -2, "__index");
	}
}

bool IsStopFunction(uint64_t identity)
{
	return identity == reinterpret_cast<uint64_t>(&ModuleStop) || identity == reinterpret_cast<uint64_t>(&MethodStop);
}

int OpenModule(lua_State* L)
{
	PushProfilerMetatable(L);
	lua_pop(L, 1);
	PushConfigTable(L, config::kStacks);
	if (!lua_getmetatable(L, -1))
	{
		lua_newtable(L);
		lua_pushcfunction(L, &CollectStackTable);
		lua_setfield(L, -2, "__gc");
		lua_setmetatable(L, -2);
	}
	else
	{
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
	luaL_newlib(L, kModuleFunctions);
	return 1;
}
}
