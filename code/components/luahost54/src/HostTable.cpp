// The host table `Ostra`: the fixed list of its entries, and the entries
// that register routines or call the script host directly. The other
// entries live with the machinery they drive (threads, natives, loading).

#include "LuaScriptRuntime.h"
#include "ScriptProfiling.h"
#include "NativeInvocation.h"
#include "OstraEntries.h"
#include "ScriptPrint.h"

#include "lauxlib.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace ky
{
namespace
{
struct HostTableEntry
{
	const char* name;
	lua_CFunction function;
};

// The order is part of the script API.
constexpr HostTableEntry kHostTable[] = {
	{"SetBoundaryRoutine", &ostra::SetBoundaryRoutine},
	{"SetTickRoutine", &ostra::DoNothing},
	{"SetEventRoutine", &ostra::SetEventRoutine},
	{"Trace", &ostra::Trace},
	{"CreateThread", &ostra::CreateThread},
	{"CreateThreadNow", &ostra::CreateThreadNow},
	{"Wait", &ostra::Wait},
	{"SetTimeout", &ostra::SetTimeout},
	{"InvokeNative", &ostra::InvokeNative},
	{"LoadNative", &ostra::LoadNative},
	{"SetCallRefRoutine", &ostra::SetCallRefRoutine},
	{"SetDeleteRefRoutine", &ostra::SetDeleteRefRoutine},
	{"SetDuplicateRefRoutine", &ostra::SetDuplicateRefRoutine},
	{"CanonicalizeRef", &ostra::CanonicalizeRef},
	{"InvokeFunctionReference", &ostra::InvokeFunctionReference},
	{"SubmitBoundaryStart", &ostra::SubmitBoundaryStart},
	{"SubmitBoundaryEnd", &ostra::SubmitBoundaryEnd},
	{"SetStackTraceRoutine", &ostra::SetStackTraceRoutine},
	{"PointerValueIntInitialized", &ostra::PointerValueIntInitialized},
	{"PointerValueFloatInitialized", &ostra::PointerValueFloatInitialized},
	{"PointerValueInt", &ostra::PointerValueInt},
	{"PointerValueFloat", &ostra::PointerValueFloat},
	{"PointerValueVector", &ostra::PointerValueVector},
	{"ReturnResultAnyway", &ostra::ReturnResultAnyway},
	{"ResultAsInteger", &ostra::ResultAsInteger},
	{"ResultAsLong", &ostra::ResultAsLong},
	{"ResultAsFloat", &ostra::ResultAsFloat},
	{"ResultAsString", &ostra::ResultAsString},
	{"ResultAsVector", &ostra::ResultAsVector},
	{"ResultAsObject", &ostra::DoNothing},
	{"ResultAsObject2", &ostra::ResultAsObject2},
	{"AwaitSentinel", &ostra::AwaitSentinel},
};

// An entry added or removed above fails to compile until this count changes with it.
static_assert(std::size(kHostTable) == 32);

// Takes a registry reference to argument 1 (nil when absent) and keeps it
// as the routine of that kind unless one is registered already.
void RegisterRoutine(lua_State* L, LuaScriptRuntime::RoutineKind kind)
{
	// This raises a Lua error outside an entry scope, so it runs before a reference is taken that
	// the error would leave behind.
	LuaScriptRuntime* runtime = CheckCurrentLuaRuntime(L);
	// luaL_ref pops what it stores, so a copy goes in and argument 1 stays in place.
	lua_pushvalue(L, 1);
	int reference = luaL_ref(L, LUA_REGISTRYINDEX);
	auto& routine = runtime->Routine(kind);
	// This tests whether the optional is filled, not the reference in it, so a first registration
	// with nil (LUA_REFNIL) also takes the place.
	if (routine)
	{
		luaL_unref(L, LUA_REGISTRYINDEX, reference);
		return;
	}
	routine = LuaRoutine{reference};
}

// The start and end entries differ only in the host method passed as `submit`; both send the same
// record.
void SubmitBoundary(lua_State* L, result_t (IScriptHost::*submit)(char*, int32_t))
{
	LuaScriptRuntime* runtime = CheckCurrentLuaRuntime(L);
	int isInteger = 0;
	// An argument that does not convert to an integer gives id 0 without a Lua error; likewise a
	// second argument that is not a coroutine gives a null thread.
	int64_t id = lua_tointegerx(L, 1, &isInteger);
	lua_State* thread = lua_tothread(L, 2);

	// The id fills bytes 0 to 7 and the coroutine's address starts at byte 8. The record lives on
	// the C stack, so it is valid only until the submit call returns.
	char record[16];
	std::memcpy(record, &id, sizeof(id));
	std::memcpy(record + 8, &thread, sizeof(thread));
	(runtime->GetScriptHost()->*submit)(record, sizeof(record));
}
}

void PushHostTable(lua_State* L)
{
	// Room for all the named fields is reserved at once, with no array part, so filling the table
	// need not grow it.
	lua_createtable(L, 0, static_cast<int>(std::size(kHostTable)));
	for (const auto& entry : kHostTable)
	{
		lua_pushcfunction(L, entry.function);
		// lua_setfield pops the function, which leaves the table on top for the next turn and, at
		// the end, for the caller.
		lua_setfield(L, -2, entry.name);
	}
}

namespace ostra
{
int SetBoundaryRoutine(lua_State* L)
{
	LuaScriptRuntime* runtime = CheckCurrentLuaRuntime(L);
	lua_pushvalue(L, 1);
	int reference = luaL_ref(L, LUA_REGISTRYINDEX);
	// The boundary routine is a plain int rather than an optional: 0 means none yet, and here too
	// the first registration stays.
	if (runtime->GetBoundaryRoutine() != 0)
	{
		luaL_unref(L, LUA_REGISTRYINDEX, reference);
		return 0;
	}
	runtime->SetBoundaryRoutine(reference);
	return 0;
}

// Backs `SetTickRoutine` and `ResultAsObject`, so scripts can still call those names; they get no
// value back and their arguments are ignored.
int DoNothing(lua_State*)
{
	return 0;
}

int SetEventRoutine(lua_State* L)
{
	RegisterRoutine(L, LuaScriptRuntime::RoutineKind::Event);
	return 0;
}

int SetCallRefRoutine(lua_State* L)
{
	RegisterRoutine(L, LuaScriptRuntime::RoutineKind::CallRef);
	return 0;
}

int SetDeleteRefRoutine(lua_State* L)
{
	RegisterRoutine(L, LuaScriptRuntime::RoutineKind::DeleteRef);
	return 0;
}

int SetDuplicateRefRoutine(lua_State* L)
{
	RegisterRoutine(L, LuaScriptRuntime::RoutineKind::DuplicateRef);
	return 0;
}

int SetStackTraceRoutine(lua_State* L)
{
	RegisterRoutine(L, LuaScriptRuntime::RoutineKind::StackTrace);
	return 0;
}

// Registers argument 1 as the object decoder, then returns the sentinel that makes InvokeNative
// read an object result. Later calls keep the first decoder but still return the sentinel.
int ResultAsObject2(lua_State* L)
{
	RegisterRoutine(L, LuaScriptRuntime::RoutineKind::ObjectDecoder);
	PushNativeSentinel(L, kSentinelResultObject);
	return 1;
}

int Trace(lua_State* L)
{
	CheckCurrentLuaRuntime(L);
	size_t length = 0;
	const char* text = luaL_checklstring(L, 1, &length);
	// The text is passed as an argument, not as the format, so percent signs in it print as they
	// are; the explicit length keeps embedded zeros.
	ScriptPrint("%s", std::string_view(text, length));
	return 0;
}

int CanonicalizeRef(lua_State* L)
{
	LuaScriptRuntime* runtime = CheckCurrentLuaRuntime(L);
	auto index = static_cast<int32_t>(luaL_checkinteger(L, 1));

	char* text = nullptr;
	runtime->GetScriptHost()->CanonicalizeRef(index, runtime->GetInstanceId(), &text);
	if (!text)
	{
		lua_pushnil(L);
		return 1;
	}
	// Lua makes its own copy, so the host's buffer can be freed straight after.
	lua_pushstring(L, text);
	std::free(text);
	return 1;
}

int InvokeFunctionReference(lua_State* L)
{
	LuaScriptRuntime* runtime = CheckCurrentLuaRuntime(L);
	OMPtr<IScriptHost> host(runtime->GetScriptHost());

	size_t argumentsLength = 0;
	const char* arguments = luaL_checklstring(L, 2, &argumentsLength);
	const char* reference = luaL_checkstring(L, 1);

	OMPtr<IScriptBuffer> result;
	// Control leaves Lua for the call: the profile pauses meanwhile.
	bool paused = ProfilerStep(runtime, false);
	result_t invoked = host->InvokeFunctionReference(const_cast<char*>(reference), const_cast<char*>(arguments),
	                                                 static_cast<uint32_t>(argumentsLength), result.GetAddressOf());
	// Resuming comes before the failure check, so the error path below resumes the profile too,
	// and only if this call paused it.
	if (paused)
	{
		ProfilerStep(runtime, true);
	}
	if (KY_FAILED(invoked))
	{
		char* errorText = nullptr;
		host->GetLastErrorText(&errorText);
		// The message is copied to the Lua stack before the host is released. Both pointers are
		// reset by hand because luaL_error does not return and may jump past their destructors.
		lua_pushstring(L, errorText && *errorText ? errorText : "Unknown");
		host.reset();
		result.reset();
		return luaL_error(L, "Execution of function reference in script host failed: %s", lua_tostring(L, -1));
	}

	// A call that succeeds without a buffer gives nil, while an empty buffer gives an empty
	// string.
	if (result)
	{
		lua_pushlstring(L, result->GetBytes(), result->GetLength());
	}
	else
	{
		lua_pushnil(L);
	}
	return 1;
}

int SubmitBoundaryStart(lua_State* L)
{
	SubmitBoundary(L, &IScriptHost::SubmitBoundaryStart);
	return 0;
}

int SubmitBoundaryEnd(lua_State* L)
{
	SubmitBoundary(L, &IScriptHost::SubmitBoundaryEnd);
	return 0;
}
}
}
