// The value encoder: one Lua value of the dialect to MessagePack bytes,
// written straight from the Lua stack into a packer's buffer.
#pragma once

#include <cstdint>

#include "lua.h"

#include "PackerObject.h"

namespace luamsgpack
{
// Tables met at this nesting level or deeper are written as nil.
constexpr int kMaxTableLevel = 16;

enum class StringFamily
{
	Str,       // fixstr, str8, str16, str32
	OldRaw,    // fixstr, raw16, raw32 (no one-byte length form)
	Binary,    // bin8, bin16, bin32
};

void EncodeValue(lua_State* L, Packer* packer, int index, int level);

// The table branch of the value encoder: extension, own __pack, type
// association, then array or map.
void EncodeTable(lua_State* L, Packer* packer, int index, int level);

// Array or map by the table options alone.
void EncodeByShape(lua_State* L, Packer* packer, int index, int level);

// Whether the table should be written as an array, and of which length.
bool IsArray(lua_State* L, int index, uint64_t options, uint64_t* length);

void WriteArray(lua_State* L, Packer* packer, int index, uint64_t length, int level);
void WriteMap(lua_State* L, Packer* packer, int index, int level);

// Integer forms: the smallest form, or the signed-only form that never uses
// the unsigned MessagePack types.
void WriteInteger(Packer* packer, int64_t value, bool allowUnsigned);
void PackSigned32(msgpack_packer* writer, int32_t value);
void PackSigned64(msgpack_packer* writer, int64_t value);

void WriteString(Packer* packer, StringFamily family, const char* bytes, size_t length);
StringFamily StringFamilyOf(uint64_t options);

// The extension form of a vector2, vector3, vector4 or quat; false when the
// value is none of them.
bool WriteVector(lua_State* L, Packer* packer, int index);

// The integer and float readings of a value that the packer methods use:
// numbers and numeric strings convert, anything else reads as 0.
int64_t IntegerValue(lua_State* L, int index);
double FloatValue(lua_State* L, int index);
}
