// Optional byte-position arguments shared by msgpack.unpack, msgpack.next
// and json.decode: absent or nil gives the default; otherwise only a
// non-negative value of the integer subtype is accepted.
#pragma once

#include "lua.h"

lua_Integer CheckPositionArgument(lua_State* L, int arg, lua_Integer defaultValue);
