#pragma once

#include "lua.h"

namespace luajson
{
// The deepest nesting of arrays and objects that decode accepts; deeper
// input is a syntax error, so the reader's recursion stays bounded.
constexpr int kMaxDecodeDepth = 1000;

// Lua function of the module table.
int Decode(lua_State* L);
}
