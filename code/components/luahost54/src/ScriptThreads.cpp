#include "ScriptThreads.h"

#include "LuaDialect.h"
#include "LuaScriptRuntime.h"
#include "NativeInvocation.h"
#include "OstraEntries.h"
#include "ProfilerComponent.h"
#include "ResourceManager.h"
#include "RuntimeEntryScope.h"
#include "ScriptPrint.h"
#include "ScriptProfiling.h"

#include "NativeHash.h"
#include "ScriptEngine.h"

#include "lauxlib.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace ky
{
namespace
{
// Lua numbers as script-given delays: truncated toward zero and held in
// range, so a huge or NaN value cannot reach an undefined conversion.
int64_t TruncateToInt64(lua_Number value)
{
	if (std::isnan(value))
	{
		return 0;
	}
	constexpr auto kLimit = static_cast<lua_Number>(std::numeric_limits<int64_t>::max());
	if (value >= kLimit)
	{
		return std::numeric_limits<int64_t>::max();
	}
	if (value <= -kLimit)
	{
		return -std::numeric_limits<int64_t>::max();
	}
	return static_cast<int64_t>(value);
}

int32_t TruncateToInt32(lua_Number value)
{
	int64_t wide = TruncateToInt64(value);
	if (wide > std::numeric_limits<int32_t>::max())
	{
		return std::numeric_limits<int32_t>::max();
	}
	if (wide < -std::numeric_limits<int32_t>::max())
	{
		return -std::numeric_limits<int32_t>::max();
	}
	return static_cast<int32_t>(wide);
}

void ReleaseBookmark(lua_State* main, int64_t bookmark)
{
	if (bookmark >= 0)
	{
		luaL_unref(main, LUA_REGISTRYINDEX, static_cast<int>(bookmark));
	}
}

// After Destroy the host knows the runtime no more: a thread that still
// runs until the state closes schedules nothing.
void ScheduleBookmark(LuaScriptRuntime* runtime, int64_t bookmark, int64_t deadline)
{
	IScriptHostWithBookmarks* host = runtime->GetBookmarkHost();
	if (!host)
	{
		return;
	}
	host->ScheduleBookmark(static_cast<IScriptTickRuntimeWithBookmarks*>(runtime),
	                                             static_cast<uint64_t>(bookmark), deadline);
}

enum class ThreadState
{
	Resumable,
	// Running, or waiting on a coroutine it resumed: its stack is live.
	Active,
	Finished,
};

// A fresh coroutine has its function on the stack and no call in progress;
// a suspended one has yielded. One with a call in progress and an ok status
// is running or has resumed another, and resuming it would tear its live
// stack down.
ThreadState StateOf(lua_State* thread)
{
	int status = lua_status(thread);
	if (status == LUA_YIELD)
	{
		return ThreadState::Resumable;
	}
	if (status != LUA_OK)
	{
		return ThreadState::Finished;
	}
	lua_Debug frame;
	if (lua_getstack(thread, 0, &frame) != 0)
	{
		return ThreadState::Active;
	}
	return lua_gettop(thread) > 0 ? ThreadState::Resumable : ThreadState::Finished;
}

std::string StackTraceText()
{
	// Registered by the script host at start-up, before any script runs.
	static NativeHandler* formatStackTrace = nullptr;
	if (!formatStackTrace)
	{
		formatStackTrace = ScriptEngine::GetNativeHandlerPtr(HashNativeName("FORMAT_STACK_TRACE"));
	}
	if (!formatStackTrace)
	{
		return "(nil stack trace)";
	}

	uint64_t slots[kMaxNativeSlots] = {};
	ScriptContext context(slots, 2);
	try
	{
		(*formatStackTrace)(context);
	}
	catch (const std::exception&)
	{
		return "(nil stack trace)";
	}
	const char* text = context.GetResult<const char*>();
	return text ? std::string(text) : std::string("(nil stack trace)");
}

// Resets a failed thread, closing its pending to-be-closed variables where
// the dialect has them, and reports a different outcome of the closing.
void CloseFailedThread(lua_State* thread, lua_State* main, int status, const std::string& message)
{
	int closed = status;
	if (!dialect::CloseFailedThread(thread, &closed))
	{
		return;
	}
	std::string closedText = ErrorValueText(thread, main);
	if (closed != status || closedText != message)
	{
		ScriptPrint("^1Error while closing to-be-closed variables: %s^7\n", closedText);
	}
}

int AwaitContinuation(lua_State* L)
{
	// An await continuation resumes its thread at most once: a second call
	// could find the bookmark's registry slot reused by another thread.
	if (lua_isnil(L, lua_upvalueindex(2)))
	{
		return 0;
	}
	auto* runtime = static_cast<LuaScriptRuntime*>(lua_touserdata(L, lua_upvalueindex(1)));
	int64_t bookmark = lua_tointeger(L, lua_upvalueindex(2));
	lua_pushnil(L);
	lua_replace(L, lua_upvalueindex(2));
	ResumeBookmark(runtime, bookmark, L);
	return 0;
}

// The common body of the three creating entries; the function to run is at
// `index` of L.
int CreateScriptThread(lua_State* L, bool now, int32_t delay, int index, std::string name)
{
	LuaScriptRuntime* runtime = CheckCurrentLuaRuntime(L);
	luaL_checktype(L, index, LUA_TFUNCTION);

	lua_pushvalue(L, index);
	lua_Debug info;
	lua_getinfo(L, ">S", &info);
	if (name.empty())
	{
		name = fmt::sprintf("thread %s[%d..%d]", info.short_src, info.linedefined, info.lastlinedefined);
	}

	lua_State* thread = lua_newthread(L);
	int threadIndex = lua_gettop(L);

	lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->GetBoundaryRoutine());
	lua_pushvalue(L, index);
	lua_call(L, 1, 2);
	lua_xmove(L, thread, 1);
	int64_t boundaryId = lua_tointeger(L, -1);
	lua_pop(L, 1);

	lua_createtable(L, 3, 0);
	lua_pushvalue(L, threadIndex);
	lua_rawseti(L, -2, 1);
	lua_pushlstring(L, name.data(), name.size());
	lua_rawseti(L, -2, 2);
	lua_pushinteger(L, boundaryId);
	lua_rawseti(L, -2, 3);
	int64_t bookmark = luaL_ref(L, LUA_REGISTRYINDEX);
	lua_pop(L, 1);

	if (now)
	{
		lua_pushboolean(L, ResumeBookmark(runtime, bookmark, L));
		return 1;
	}
	// Scheduled at once, as a wait is: its deadline counts from now, and
	// among threads and timers due together it keeps its place in the order
	// they were made. One made during a tick still waits for a later tick
	// (the scheduler holds back what is scheduled while it delivers).
	ScheduleBookmark(runtime, bookmark, -int64_t(delay));
	return 0;
}
}

std::string ErrorValueText(lua_State* L, lua_State* main)
{
	if (lua_type(L, -1) == LUA_TSTRING)
	{
		size_t length = 0;
		const char* text = lua_tolstring(L, -1, &length);
		return std::string(text, length);
	}

	// __tostring runs on the main state: L may be a dead coroutine.
	int top = lua_gettop(main);
	lua_pushvalue(L, -1);
	lua_xmove(L, main, 1);
	std::string text = "error object is not a string";
	if (luaL_getmetafield(main, -1, "__tostring") != LUA_TNIL)
	{
		lua_insert(main, -2);
		if (lua_pcall(main, 1, 1, 0) == LUA_OK && lua_type(main, -1) == LUA_TSTRING)
		{
			size_t length = 0;
			const char* converted = lua_tolstring(main, -1, &length);
			text.assign(converted, length);
		}
	}
	lua_settop(main, top);
	return text;
}

// The profiler of the manager current at the first recorded resume, kept
// for the process (with a reference); null while there is none.
static ProfilerComponent* ThreadScopeProfiler()
{
	static ProfilerComponent* kept = nullptr;
	if (!kept)
	{
		ResourceManager* manager = ResourceManager::GetCurrent(true);
		if (manager && manager->HasComponent<ProfilerComponent>())
		{
			kept = manager->GetComponent<ProfilerComponent>().GetRef();
			kept->AddRef();
		}
	}
	return kept;
}

bool ResumeBookmark(LuaScriptRuntime* runtime, int64_t bookmark, lua_State* from)
{
	lua_State* main = runtime->GetState();
	if (!main)
	{
		return false;
	}

	int top = lua_gettop(main);
	lua_rawgeti(main, LUA_REGISTRYINDEX, bookmark);
	lua_State* thread = nullptr;
	int64_t boundaryId = 0;
	// Read once: a recording that starts during the resume has no scope
	// to close.
	bool recording = g_profilerRecording;
	std::string threadName;
	if (lua_istable(main, -1))
	{
		lua_rawgeti(main, -1, 1);
		thread = lua_tothread(main, -1);
		lua_pop(main, 1);
		lua_rawgeti(main, -1, 3);
		boundaryId = lua_tointeger(main, -1);
		lua_pop(main, 1);
		if (recording)
		{
			lua_rawgeti(main, -1, 2);
			if (const char* name = lua_tostring(main, -1))
			{
				threadName = name;
			}
			lua_pop(main, 1);
		}
	}
	lua_settop(main, top);

	// A slot that holds no thread record is free or reused: not ours to
	// release. An active thread keeps its record; it resumes on its own.
	if (!thread)
	{
		return false;
	}
	switch (StateOf(thread))
	{
		case ThreadState::Active:
			return false;
		case ThreadState::Finished:
			ReleaseBookmark(main, bookmark);
			return false;
		case ThreadState::Resumable:
			break;
	}

	auto& running = runtime->GetRunningCoroutines();
	running.push_front(thread);
	ProfilerComponent* profiler = recording ? ThreadScopeProfiler() : nullptr;
	if (profiler)
	{
		profiler->EnterScope(threadName, 0);
	}

	char boundary[16];
	std::memcpy(boundary, &boundaryId, sizeof(boundaryId));
	std::memcpy(boundary + 8, &thread, sizeof(thread));
	runtime->GetScriptHost()->SubmitBoundaryStart(boundary, sizeof(boundary));

	int results = 0;
	int status = dialect::Resume(thread, from, 0, &results);
	if (status == LUA_YIELD)
	{
		if (results > 0 && lua_type(thread, -1) == LUA_TNUMBER)
		{
			int64_t delay = TruncateToInt64(lua_tonumber(thread, -1));
			lua_pop(thread, results);
			ScheduleBookmark(runtime, bookmark, -delay);
		}
		else if (results > 0 && lua_isnil(thread, -1))
		{
			lua_pop(thread, results);
			ScheduleBookmark(runtime, bookmark, 0);
		}
		else if (results > 0 && lua_touserdata(thread, -1) == NativeSentinelAddress(kSentinelAwait) &&
		         lua_islightuserdata(thread, -1))
		{
			lua_pop(thread, results);
			lua_pushlightuserdata(thread, runtime);
			lua_pushinteger(thread, bookmark);
			lua_pushcclosure(thread, &AwaitContinuation, 2);
			status = dialect::Resume(thread, from, 1, &results);
			if (status == LUA_YIELD)
			{
				lua_pop(thread, results);
			}
		}
		else
		{
			lua_pop(thread, results);
		}
	}

	if (status == LUA_OK)
	{
		ReleaseBookmark(main, bookmark);
	}
	else if (status != LUA_YIELD)
	{
		std::string message = ErrorValueText(thread, main);
		std::string traceText = StackTraceText();
		ScriptPrint("^1SCRIPT ERROR: %s^7\n", message);
		ScriptPrint("%s", traceText);
		CloseFailedThread(thread, main, status, message);
		ReleaseBookmark(main, bookmark);
	}

	running.pop_front();
	if (profiler)
	{
		profiler->ExitScope(0);
	}
	return status == LUA_YIELD;
}

result_t LuaScriptRuntime::TickBookmarks(const uint64_t* bookmarks, int32_t numBookmarks)
{
	if (numBookmarks <= 0 || !m_state)
	{
		return KY_S_OK;
	}
	RuntimeEntryScope scope(this);
	ProfilerStepScope profile(this);
	for (int32_t i = 0; i < numBookmarks; ++i)
	{
		ResumeBookmark(this, static_cast<int64_t>(bookmarks[i]), m_state);
	}
	return KY_S_OK;
}

namespace ostra
{
int CreateThread(lua_State* L)
{
	return CreateScriptThread(L, false, 0, 1, {});
}

int CreateThreadNow(lua_State* L)
{
	std::string name;
	if (lua_gettop(L) >= 2)
	{
		if (dialect::IsTextType(lua_type(L, 2)))
		{
			size_t length = 0;
			const char* text = lua_tolstring(L, 2, &length);
			name.assign(text, length);
		}
	}
	return CreateScriptThread(L, true, 0, 1, std::move(name));
}

int SetTimeout(lua_State* L)
{
	int32_t delay = TruncateToInt32(luaL_checknumber(L, 1));
	return CreateScriptThread(L, false, delay, 2, {});
}

// Nothing or nil waits for the next tick; anything else is read as Lua
// reads a number argument ('100' is 100), so that a wrong value is an error
// at the call instead of a thread that never wakes.
int Wait(lua_State* L)
{
	if (lua_isnoneornil(L, 1))
	{
		lua_settop(L, 1);
		return lua_yield(L, 1);
	}
	lua_Number milliseconds = luaL_checknumber(L, 1);
	lua_settop(L, 0);
	lua_pushnumber(L, milliseconds);
	return lua_yield(L, 1);
}
}
}
