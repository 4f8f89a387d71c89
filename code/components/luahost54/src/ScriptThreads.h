#pragma once

// Script threads: Lua coroutines made by `Ostra.CreateThread`,
// `Ostra.CreateThreadNow` and `Ostra.SetTimeout` (and the main chunk of
// every resource script). Each lives in a thread record {coroutine, name,
// boundary id} held by a registry reference; that reference is the bookmark
// the host's scheduler hands back when the thread is due.
//
// What a thread yields decides when it runs again: a number n is n
// milliseconds from now, nil the next tick, the await sentinel hands it a
// continuation that resumes it once, and anything else leaves it suspended
// until its bookmark is resumed.
//
// Threads: the script thread, inside an entry scope of the runtime.

#include "lua.h"

#include <cstdint>
#include <string>

namespace ky
{
class LuaScriptRuntime;

// Resumes the thread of the bookmark from the running state `from`; true
// when it is suspended afterwards. A bookmark that names no resumable
// thread is released.
bool ResumeBookmark(LuaScriptRuntime* runtime, int64_t bookmark, lua_State* from);

// The error value on top of L as text: a string, the string its
// __tostring gives (called protected), or "error object is not a string".
std::string ErrorValueText(lua_State* L, lua_State* main);
}
