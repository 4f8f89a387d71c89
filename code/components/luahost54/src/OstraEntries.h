#pragma once

// The C functions of the host table `Ostra`, grouped by the file that
// implements them. Each acts on the current Lua runtime (the one whose
// entry scope is open), not on a runtime found from the calling state.

#include "lua.h"

namespace ky::ostra
{
// HostTable.cpp: routine registration and host calls.
int SetBoundaryRoutine(lua_State* L);
int DoNothing(lua_State* L);
int SetEventRoutine(lua_State* L);
int Trace(lua_State* L);
int SetCallRefRoutine(lua_State* L);
int SetDeleteRefRoutine(lua_State* L);
int SetDuplicateRefRoutine(lua_State* L);
int CanonicalizeRef(lua_State* L);
int InvokeFunctionReference(lua_State* L);
int SubmitBoundaryStart(lua_State* L);
int SubmitBoundaryEnd(lua_State* L);
int SetStackTraceRoutine(lua_State* L);
int ResultAsObject2(lua_State* L);

// ScriptThreads.cpp
int CreateThread(lua_State* L);
int CreateThreadNow(lua_State* L);
int Wait(lua_State* L);
int SetTimeout(lua_State* L);

// ScriptLoading.cpp
int LoadNative(lua_State* L);

// NativeInvocation.cpp
int InvokeNative(lua_State* L);
int PointerValueIntInitialized(lua_State* L);
int PointerValueFloatInitialized(lua_State* L);
int PointerValueInt(lua_State* L);
int PointerValueFloat(lua_State* L);
int PointerValueVector(lua_State* L);
int ReturnResultAnyway(lua_State* L);
int ResultAsInteger(lua_State* L);
int ResultAsLong(lua_State* L);
int ResultAsFloat(lua_State* L);
int ResultAsString(lua_State* L);
int ResultAsVector(lua_State* L);
int AwaitSentinel(lua_State* L);
}

namespace ky
{
// Pushes a new table holding every entry, in table order.
void PushHostTable(lua_State* L);
}
