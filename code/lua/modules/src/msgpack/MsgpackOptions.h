// The per-state option word of the msgpack module. It lives in the registry
// under "lua_msgpack_flags"; every option is one bit. Bits 0x1 to 0x8 are
// never options: packer objects keep their own state there.
#pragma once

#include <cstdint>

#include "lua.h"

namespace luamsgpack
{
enum OptionBit : uint64_t
{
	kUnsigned = 0x10,
	kInteger = 0x20,
	kFloat = 0x40,
	kDouble = 0x80,
	kStringCompat = 0x100,
	kStringBinary = 0x200,
	kEmptyTableAsArray = 0x400,
	kAlwaysAsMap = 0x800,
	kWithHole = 0x1000,
	kWithoutHole = 0x2000,
	kSmallLua = 0x4000,
	kFull64Bits = 0x8000,
	kLongDouble = 0x10000,
	kSentinel = 0x20000,
	kIgnoreInvalid = 0x40000,
};

constexpr uint64_t kNumberGroup = kInteger | kFloat | kDouble;
constexpr uint64_t kStringGroup = kStringCompat | kStringBinary;
constexpr uint64_t kTableGroup = kAlwaysAsMap | kWithHole | kWithoutHole;
constexpr uint64_t kDefaultOptions = kWithoutHole | kEmptyTableAsArray | kDouble | kUnsigned;

uint64_t ReadOptions(lua_State* L);
void WriteOptions(lua_State* L, uint64_t options);

// Lua functions of the module table.
int SetOption(lua_State* L);
int GetOption(lua_State* L);
int SetStringMode(lua_State* L);
int SetArrayMode(lua_State* L);
int SetIntegerMode(lua_State* L);
int SetNumberMode(lua_State* L);
}
