// The host hands events, function-reference calls, reference bookkeeping and
// stack walks to the runtime, which passes the raw bytes to the Lua routines
// the boot scripts registered and hands back what they return. A failing
// routine never fails the interface call: its error is printed on the
// resource's console and the call returns 0 with a fallback result.

#include "LuaDialect.h"
#include "LuaScriptRuntime.h"
#include "ScriptProfiling.h"
#include "RuntimeEntryScope.h"
#include "ScriptPrint.h"
#include "ScriptThreads.h"

#include "MemoryScriptBuffer.h"

#include "lauxlib.h"

#include <msgpack.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ky
{
namespace
{
// Enough for the handler, the routine and its four arguments.
constexpr int kRoutineStackRoom = 8;

// One call of a registered routine on a state, with the traceback function
// as message handler; the state's stack is put back when it ends.
class RoutineCall
{
public:
	RoutineCall(LuaScriptRuntime* runtime, lua_State* L, int reference)
		: m_runtime(runtime), L(L), m_top(lua_gettop(L)), m_ready(lua_checkstack(L, kRoutineStackRoom) != 0)
	{
		if (!m_ready)
		{
			return;
		}
		if (lua_CFunction traceback = runtime->GetTracebackFunction())
		{
			lua_pushcfunction(L, traceback);
			m_handler = lua_gettop(L);
		}
		lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
	}

	~RoutineCall() { lua_settop(L, m_top); }

	RoutineCall(const RoutineCall&) = delete;
	RoutineCall& operator=(const RoutineCall&) = delete;

	bool Ready() const { return m_ready; }

	// Calls the routine with the arguments pushed since construction; false
	// after printing the error with the resource's name.
	bool Run(int arguments, int results, const char* errorFormat)
	{
		if (lua_pcall(L, arguments, results, m_handler) == LUA_OK)
		{
			return true;
		}
		ScriptPrint(errorFormat, m_runtime->GetResourceName(), ErrorValueText(L, L));
		lua_pop(L, 1);
		return false;
	}

	// Keeps the value now on top of the stack, and nothing else of the
	// call, when the call ends.
	void KeepTopValue()
	{
		lua_insert(L, m_top + 1);
		m_top += 1;
	}

private:
	LuaScriptRuntime* m_runtime;
	lua_State* L;
	int m_top;
	bool m_ready;
	int m_handler = 0;
};

void PushTextOrNil(lua_State* L, const char* text)
{
	if (text)
	{
		lua_pushstring(L, text);
	}
	else
	{
		lua_pushnil(L);
	}
}

// A string result (numbers and vectors in their text form), or null.
const char* StringResult(lua_State* L, size_t* length)
{
	if (!dialect::IsTextType(lua_type(L, -1)))
	{
		*length = 0;
		return nullptr;
	}
	return lua_tolstring(L, -1, length);
}

// Shared by every runtime; the pointer WalkStack gets stays valid until the
// next stack walk. Made on first use and never freed.
std::vector<char>& StackTraceBuffer()
{
	static auto* buffer = new std::vector<char>(32768);
	return *buffer;
}

struct BoundaryRecord
{
	int64_t id = 0;
	lua_State* thread = nullptr;
};

// A record the host handed back; a short blob is no record.
bool ReadBoundary(const char* blob, uint32_t length, BoundaryRecord* record)
{
	if (!blob || length < 16)
	{
		return false;
	}
	std::memcpy(&record->id, blob, sizeof(record->id));
	std::memcpy(&record->thread, blob + 8, sizeof(record->thread));
	return true;
}

// Only a coroutine this runtime is running now is known to be alive; any
// other pointer in a blob is ignored.
void PushThreadOrNil(lua_State* L, LuaScriptRuntime* runtime, lua_State* thread)
{
	const auto& running = runtime->GetRunningCoroutines();
	if (!thread || std::find(running.begin(), running.end(), thread) == running.end())
	{
		lua_pushnil(L);
		return;
	}
	lua_pushthread(thread);
	lua_xmove(thread, L, 1);
}
}

result_t LuaScriptRuntime::TriggerEvent(char* eventName, char* argsSerialized, uint32_t serializedSize,
                                        char* sourceId)
{
	auto& routine = Routine(RoutineKind::Event);
	if (!routine || !m_state)
	{
		return KY_S_OK;
	}
	int reference = routine->reference;

	RuntimeEntryScope scope(this);
	ProfilerStepScope profile(this);
	RoutineCall call(this, m_state, reference);
	if (!call.Ready())
	{
		return KY_S_OK;
	}
	PushTextOrNil(m_state, eventName);
	lua_pushlstring(m_state, argsSerialized ? argsSerialized : "", argsSerialized ? serializedSize : 0);
	PushTextOrNil(m_state, sourceId);
	call.Run(3, 0, "Error running system event handling function for resource %s: %s\n");
	return KY_S_OK;
}

result_t LuaScriptRuntime::CallRef(int32_t refIdx, char* argsSerialized, uint32_t argsSize, IScriptBuffer** retval)
{
	if (retval)
	{
		*retval = nullptr;
	}
	auto& routine = Routine(RoutineKind::CallRef);
	if (!routine || !m_state)
	{
		return KY_S_OK;
	}
	int reference = routine->reference;

	RuntimeEntryScope scope(this);
	ProfilerStepScope profile(this);
	RoutineCall call(this, m_state, reference);
	if (!call.Ready())
	{
		return KY_S_OK;
	}
	lua_pushinteger(m_state, refIdx);
	lua_pushlstring(m_state, argsSerialized ? argsSerialized : "", argsSerialized ? argsSize : 0);
	if (!call.Run(2, 1, "Error running call reference function for resource %s: %s\n"))
	{
		return KY_S_OK;
	}

	size_t length = 0;
	const char* bytes = StringResult(m_state, &length);
	if (bytes && length > 0 && length <= UINT32_MAX && retval)
	{
		*retval = MakeMemoryScriptBuffer(bytes, static_cast<uint32_t>(length)).Detach();
	}
	return KY_S_OK;
}

result_t LuaScriptRuntime::DuplicateRef(int32_t refIdx, int32_t* newRefIdx)
{
	*newRefIdx = -1;
	auto& routine = Routine(RoutineKind::DuplicateRef);
	if (!routine || !m_state)
	{
		return KY_S_OK;
	}
	int reference = routine->reference;

	RuntimeEntryScope scope(this);
	ProfilerStepScope profile(this);
	RoutineCall call(this, m_state, reference);
	if (!call.Ready())
	{
		return KY_S_OK;
	}
	lua_pushinteger(m_state, refIdx);
	if (call.Run(1, 1, "Error running system ref duplication function for resource %s: %s\n"))
	{
		int exact = 0;
		lua_Integer value = lua_tointegerx(m_state, -1, &exact);
		*newRefIdx = exact ? static_cast<int32_t>(value) : 0;
	}
	return KY_S_OK;
}

result_t LuaScriptRuntime::RemoveRef(int32_t refIdx)
{
	auto& routine = Routine(RoutineKind::DeleteRef);
	if (!routine || !m_state)
	{
		return KY_S_OK;
	}
	int reference = routine->reference;

	RuntimeEntryScope scope(this);
	ProfilerStepScope profile(this);
	RoutineCall call(this, m_state, reference);
	if (!call.Ready())
	{
		return KY_S_OK;
	}
	lua_pushinteger(m_state, refIdx);
	call.Run(1, 0, "Error running system ref deletion function for resource %s: %s\n");
	return KY_S_OK;
}

result_t LuaScriptRuntime::WalkStack(char* boundaryStart, uint32_t boundaryStartLength, char* boundaryEnd,
                                     uint32_t boundaryEndLength, IScriptStackWalkVisitor* visitor)
{
	auto& routine = Routine(RoutineKind::StackTrace);
	if (!routine || !m_state || !visitor)
	{
		return KY_S_OK;
	}

	const char* trace = nullptr;
	size_t traceLength = 0;
	{
		RoutineCall call(this, m_state, routine->reference);
		if (!call.Ready())
		{
			return KY_S_OK;
		}

		BoundaryRecord start;
		BoundaryRecord end;
		bool hasStart = ReadBoundary(boundaryStart, boundaryStartLength, &start);
		bool hasEnd = ReadBoundary(boundaryEnd, boundaryEndLength, &end);

		if (hasStart)
		{
			lua_pushinteger(m_state, start.id);
		}
		else
		{
			lua_pushnil(m_state);
		}
		lua_State* startThread = hasStart ? start.thread : nullptr;
		const auto& running = GetRunningCoroutines();
		if (std::find(running.begin(), running.end(), startThread) == running.end())
		{
			startThread = running.empty() ? nullptr : running.front();
		}
		PushThreadOrNil(m_state, this, startThread);
		if (hasEnd)
		{
			lua_pushinteger(m_state, end.id);
		}
		else
		{
			lua_pushnil(m_state);
		}
		PushThreadOrNil(m_state, this, hasEnd ? end.thread : nullptr);

		if (!call.Run(4, 1, "Error running stack trace function for resource %s: %s\n"))
		{
			return KY_S_OK;
		}

		auto& buffer = StackTraceBuffer();
		size_t length = 0;
		const char* bytes = StringResult(m_state, &length);
		if (bytes)
		{
			if (length > buffer.size())
			{
				buffer.resize(length);
			}
			std::memcpy(buffer.data(), bytes, length);
		}
		trace = buffer.data();
		traceLength = bytes ? length : 0;
	}

	// The routine's bytes are script output: every header is bounded by the
	// bytes that follow it, and anything that is not an array gives no frames.
	try
	{
		msgpack::unpack_limit limit(traceLength, traceLength, traceLength, traceLength, traceLength, 64);
		auto handle = msgpack::unpack(trace, traceLength, nullptr, nullptr, limit);
		const msgpack::object& frames = handle.get();
		if (frames.type != msgpack::type::ARRAY)
		{
			return KY_S_OK;
		}
		for (uint32_t i = 0; i < frames.via.array.size; ++i)
		{
			msgpack::sbuffer frame(8192);
			msgpack::pack(frame, frames.via.array.ptr[i]);
			visitor->SubmitStackFrame(frame.data(), static_cast<uint32_t>(frame.size()));
		}
	}
	catch (const std::exception&)
	{
		// Malformed frames: the walk ends with what was submitted.
	}
	return KY_S_OK;
}

void LuaScriptRuntime::DecodeObjectResult(lua_State* L, const char* bytes, size_t length)
{
	auto& routine = Routine(RoutineKind::ObjectDecoder);
	if (!routine || !lua_checkstack(L, kRoutineStackRoom))
	{
		lua_pushnil(L);
		return;
	}

	RoutineCall call(this, L, routine->reference);
	lua_pushlstring(L, bytes ? bytes : "", bytes ? length : 0);
	if (!call.Run(1, 1, "Error running deserialization function for resource %s: %s\n"))
	{
		lua_pushnil(L);
	}
	call.KeepTopValue();
}
}
