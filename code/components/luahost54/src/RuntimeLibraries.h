#pragma once

// The libraries a runtime's state starts with, each also a global of its
// name: the base library as _G, table, string, math, debug, coroutine,
// utf8, io, os, msgpack and json (no package library). Then the host table
// `Ostra`. Everything runs protected, so a state that runs out of memory
// while booting fails its resource instead of ending the process.

#include "lua.h"

#include <string>

namespace ky
{
// Opens the libraries and sets `Ostra`; on success *traceback is the C
// function behind debug.traceback (null when there is none). On failure
// the error text is returned and the state keeps what was opened.
bool OpenRuntimeLibraries(lua_State* L, lua_CFunction* traceback, std::string* error);
}
