// Script-defined MessagePack extension types. The registry table lives in
// the Lua registry under "lua_msgpack_meta" for the life of the state:
//   [identifier]        the extension table {__ext, __pack, __unpack}, or a
//                       number naming another identifier (an alias);
//   [1000 + type code]  the identifier associated with a whole Lua type.
// 20 to 23 are the built-in vector types; 10 marks function references.
#pragma once

#include <cstdint>
#include <optional>

#include "lua.h"

#include "PackerObject.h"

namespace luamsgpack
{
// Pushes the registry table, creating it on first use.
void PushExtensionRegistry(lua_State* L);

// Registers the extension table at `index` (an argument position, named by
// the argument errors) and returns its identifier.
int RegisterExtension(lua_State* L, int index);

// The identifier a value carries: 10 for a function-reference table, else an
// integer `__ext` of -128..127 in its metatable.
std::optional<int> ExtensionIdOf(lua_State* L, int index);

// The value's own metatable `__pack`; `registered` allows an encoding that
// still needs the extension header. False when there is no such function.
bool PackWithMetamethod(lua_State* L, Packer* packer, int index, int identifier, bool registered);

// The value's own `__pack`, else the registry entry (following aliases).
bool PackThroughExtension(lua_State* L, Packer* packer, int index, int identifier);

// The extension associated with the Lua type `typeCode`, if any.
bool PackByType(lua_State* L, Packer* packer, int index, int typeCode);

// Lua functions of the module table.
int Extend(lua_State* L);
int ExtendGet(lua_State* L);
int ExtendClear(lua_State* L);
int GetType(lua_State* L);
int SetType(lua_State* L);
}
