// The Lua `json` module: JSON text to Lua values and back on RapidJSON, with
// vectors, integer and float subtypes kept apart, and object and array
// markers for empty tables.
//
// A host opens it like a standard library, after `msgpack` (both share the
// null sentinel):
//   luaL_requiref(L, "json", luaopen_json, 1); lua_pop(L, 1);
#pragma once

#include "lua.h"

int luaopen_json(lua_State* L);
