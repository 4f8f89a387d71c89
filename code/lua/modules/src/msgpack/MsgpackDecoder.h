// MessagePack bytes to Lua values: msgpack-c's one-shot unpack parses one
// object at a time into the unpacker's zone, and each object is converted
// straight onto the Lua stack.
#pragma once

#include <msgpack.h>

#include "lua.h"

namespace luamsgpack
{
// Pushes the Lua value of one parsed object.
void DecodeObject(lua_State* L, const msgpack_object& object, bool useSentinel);

// Lua functions of the module table.
int Unpack(lua_State* L);
int Next(lua_State* L);
}
