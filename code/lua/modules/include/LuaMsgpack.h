// The Lua `msgpack` module: MessagePack encoding and decoding of the
// dialect's values, vectors and quaternions as extension types 20 to 23,
// and script-defined extension types.
//
// A host opens it like a standard library:
//   luaL_requiref(L, "msgpack", luaopen_msgpack, 1); lua_pop(L, 1);
#pragma once

#include "lua.h"

// Builds the module table; resets the state's msgpack options to their
// defaults (the extension registry is kept).
int luaopen_msgpack(lua_State* L);

// Decodes every value in the string at argument 1 (the same as
// msgpack.unpack with no position, limit or end). Call it as a Lua C
// function with the string as its only argument.
int lua_msgpack_unpack_all(lua_State* L);

// The null sentinel shared by the msgpack and json modules: a plain C
// function that returns itself. It stands for nil where Lua cannot hold nil.
int lua_msgpack_null(lua_State* L);

// Whether the value at `index` is the null sentinel (as a light C function or
// as a C closure of the same function).
bool lua_msgpack_isnull(lua_State* L, int index);
