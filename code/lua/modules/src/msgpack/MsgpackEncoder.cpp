/*
 * Writes a Lua value as MessagePack by dispatching on its type and recursing through tables.
 * Vectors and scalars go straight to the packer's buffer, guided by its option flags. Tables and
 * other complex values first try an extension identifier, then their own __pack, then the encoder
 * associated with their type; a table that has none of these is written by its shape. Array and
 * map headers state their count before any element, so each element must write exactly one object.
 * Nesting is tracked by a level that grows by one per table.
 */
#include "MsgpackEncoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "lauxlib.h"

#include "LuaMsgpack.h"
#include "ModuleDialect.h"
#include "MsgpackExtensions.h"
#include "MsgpackOptions.h"

namespace luamsgpack
{
namespace
{
constexpr const char* kNestedMessage = "too many (nested) values in encoded msgpack";

// Takes the bits from the lowest byte up, so the payload is the same on every host: 1.0 is stored
// as 00 00 80 3F.
void StoreFloatLittleEndian(char* out, float value)
{
	uint32_t bits;
	std::memcpy(&bits, &value, sizeof bits);
	for (int i = 0; i < 4; ++i)
	{
		out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
	}
}

void EncodeNumber(lua_State* L, Packer* packer, int index)
{
	uint64_t options = packer->flags;
	if (lua_isinteger(L, index) || (options & kInteger))
	{
		// With the integer option a float is converted only when it has an exact integer value:
		// 3.0 is written as 3, while 2.5 is written as 0.
		WriteInteger(packer, IntegerValue(L, index), (options & kUnsigned) != 0);
	}
	else if (options & kFloat)
	{
		msgpack_pack_float(&packer->writer, static_cast<float>(lua_tonumber(L, index)));
	}
	else
	{
		msgpack_pack_double(&packer->writer, lua_tonumber(L, index));
	}
}

// Full userdata, threads, matrices and functions other than the sentinel.
void EncodeOther(lua_State* L, Packer* packer, int index, int type)
{
	bool ignoreInvalid = (packer->flags & kIgnoreInvalid) != 0;
	if (auto identifier = ExtensionIdOf(L, index))
	{
		if (!PackThroughExtension(L, packer, index, *identifier))
		{
			if (!ignoreInvalid)
			{
				luaL_error(L, "msgpack extension type: not registered!");
			}
			msgpack_pack_nil(&packer->writer);
		}
		return;
	}
	// No identifier is known here, so a __pack found this way must return a complete encoding and
	// true.
	if (PackWithMetamethod(L, packer, index, 0, false) || PackByType(L, packer, index, type))
	{
		return;
	}
	if (!ignoreInvalid)
	{
		luaL_error(L, "type <%s> cannot be msgpack'd", lua_typename(L, type));
	}
	// The nil keeps the element count right when this value sits in an array or map whose header
	// is already written.
	msgpack_pack_nil(&packer->writer);
}
}

int64_t IntegerValue(lua_State* L, int index)
{
	int isInteger = 0;
	lua_Integer value = lua_tointegerx(L, index, &isInteger);
	return isInteger ? value : 0;
}

double FloatValue(lua_State* L, int index)
{
	int isNumber = 0;
	lua_Number value = lua_tonumberx(L, index, &isNumber);
	return isNumber ? value : 0.0;
}

void PackSigned32(msgpack_packer* writer, int32_t value)
{
	PackSigned64(writer, value);
}

// Keeps positive values out of the unsigned types that msgpack_pack_int64 would choose. 200
// becomes D1 00 C8 (int16) instead of CC C8 (uint8), and 40000 needs int32 because it exceeds
// 32767.
void PackSigned64(msgpack_packer* writer, int64_t value)
{
	if (value < 0 || value <= 127)
	{
		msgpack_pack_int64(writer, value); // fixint and the signed forms already
	}
	else if (value <= std::numeric_limits<int16_t>::max())
	{
		msgpack_pack_fix_int16(writer, static_cast<int16_t>(value));
	}
	else if (value <= std::numeric_limits<int32_t>::max())
	{
		msgpack_pack_fix_int32(writer, static_cast<int32_t>(value));
	}
	else
	{
		msgpack_pack_fix_int64(writer, value);
	}
}

void WriteInteger(Packer* packer, int64_t value, bool allowUnsigned)
{
	if (allowUnsigned)
	{
		msgpack_pack_int64(&packer->writer, value);
	}
	else
	{
		PackSigned64(&packer->writer, value);
	}
}

StringFamily StringFamilyOf(uint64_t options)
{
	// The compat bit is tested first, so it wins if both string bits are set.
	if (options & kStringCompat)
	{
		return StringFamily::OldRaw;
	}
	return (options & kStringBinary) ? StringFamily::Binary : StringFamily::Str;
}

void WriteString(Packer* packer, StringFamily family, const char* bytes, size_t length)
{
	switch (family)
	{
		case StringFamily::Str:
			msgpack_pack_str_with_body(&packer->writer, bytes, length);
			break;
		case StringFamily::OldRaw:
			msgpack_pack_v4raw(&packer->writer, length);
			msgpack_pack_v4raw_body(&packer->writer, bytes, length);
			break;
		case StringFamily::Binary:
			msgpack_pack_bin_with_body(&packer->writer, bytes, length);
			break;
	}
}

bool WriteVector(lua_State* L, Packer* packer, int index)
{
	luamodules::VectorValue vector;
	if (!luamodules::ReadVector(L, index, &vector))
	{
		return false;
	}
	// Room for four floats, the largest vector. Only the first 4 * count bytes are filled and
	// written.
	char payload[16];
	for (int i = 0; i < vector.count; ++i)
	{
		StoreFloatLittleEndian(payload + 4 * i, vector.f[i]);
	}
	msgpack_pack_ext_with_body(&packer->writer, payload, 4 * vector.count, static_cast<int8_t>(vector.extension));
	return true;
}

// Scans the keys without metamethods and gives up at the first one that is neither a positive
// integer nor "n" with a positive integer value. The index must be absolute, because lua_next
// works with keys pushed above it. The length has meaning only when the result is true.
bool IsArray(lua_State* L, int index, uint64_t options, uint64_t* length)
{
	luaL_checkstack(L, 2, kNestedMessage);
	uint64_t count = 0;
	uint64_t largest = 0;
	uint64_t declared = 0; // the value of a string key "n"
	lua_pushnil(L);
	while (lua_next(L, index) != 0)
	{
		bool fits = false;
		// For other keys the type is tested before lua_tostring, since converting a number key in
		// place would break lua_next.
		if (lua_isinteger(L, -2))
		{
			lua_Integer key = lua_tointeger(L, -2);
			if (key >= 1)
			{
				++count;
				largest = std::max(largest, static_cast<uint64_t>(key));
				fits = true;
			}
		}
		else if (lua_type(L, -2) == LUA_TSTRING && lua_rawlen(L, -2) == 1 && *lua_tostring(L, -2) == 'n' && lua_isinteger(L, -1))
		{
			lua_Integer n = lua_tointeger(L, -1);
			if (n >= 1)
			{
				declared = static_cast<uint64_t>(n);
				largest = std::max(largest, declared);
				fits = true;
			}
		}
		lua_pop(L, 1);
		if (!fits)
		{
			// Leaving the loop early means that the key, which lua_next would have consumed, must
			// be popped here.
			lua_pop(L, 1);
			return false;
		}
	}
	// A MessagePack array header holds at most 2^32 - 1 elements.
	if (largest > std::numeric_limits<uint32_t>::max())
	{
		return false;
	}
	*length = largest;
	// Integer keys are distinct, so a count equal to the largest means that 1 to largest are all
	// present. An empty table reaches this with 0 and 0, and the option decides.
	if (largest == count)
	{
		return count > 0 || (options & kEmptyTableAsArray);
	}
	if ((options & kWithHole) == 0)
	{
		return false;
	}
	// Limits how many nils a sparse table may cost. Keys 1 and 4 give an array of 4, but keys 1, 2
	// and 100 give a map, since 3 is below 50. A declared "n" that covers the largest key is
	// accepted as it is.
	return largest <= 16 || largest <= declared || count >= largest / 2;
}

void WriteArray(lua_State* L, Packer* packer, int index, uint64_t length, int level)
{
	luaL_checkstack(L, 1, kNestedMessage);
	msgpack_pack_array(&packer->writer, length);
	for (uint64_t i = 1; i <= length; ++i)
	{
		// A hole reads as nil and is written as nil, so the number of elements matches the header.
		lua_rawgeti(L, index, static_cast<lua_Integer>(i));
		EncodeValue(L, packer, lua_gettop(L), level + 1);
		lua_pop(L, 1);
	}
}

void WriteMap(lua_State* L, Packer* packer, int index, int level)
{
	luaL_checkstack(L, 3, kNestedMessage);
	// The map header needs the count first, so the table is walked twice. Both passes must see the
	// same entries.
	size_t count = 0;
	lua_pushnil(L);
	while (lua_next(L, index) != 0)
	{
		++count;
		lua_pop(L, 1);
	}
	msgpack_pack_map(&packer->writer, count);
	lua_pushnil(L);
	while (lua_next(L, index) != 0)
	{
		int top = lua_gettop(L);
		EncodeValue(L, packer, top - 1, level + 1);
		EncodeValue(L, packer, top, level + 1);
		lua_pop(L, 1);
	}
}

void EncodeByShape(lua_State* L, Packer* packer, int index, int level)
{
	uint64_t length = 0;
	// The always-as-map flag is tested first and spares the key scan.
	if (!(packer->flags & kAlwaysAsMap) && IsArray(L, index, packer->flags, &length))
	{
		WriteArray(L, packer, index, length, level);
	}
	else
	{
		WriteMap(L, packer, index, level);
	}
}

void EncodeTable(lua_State* L, Packer* packer, int index, int level)
{
	// A table that carries an identifier must find an encoder; it does not fall back to its plain
	// form.
	if (auto identifier = ExtensionIdOf(L, index))
	{
		if (!PackThroughExtension(L, packer, index, *identifier))
		{
			luaL_error(L, "msgpack extension type: not registered!");
		}
		return;
	}
	if (PackWithMetamethod(L, packer, index, 0, false) || PackByType(L, packer, index, LUA_TTABLE))
	{
		return;
	}
	EncodeByShape(L, packer, index, level);
}

void EncodeValue(lua_State* L, Packer* packer, int index, int level)
{
	// Code further down pushes values before using the index again, which would shift a relative
	// one.
	index = lua_absindex(L, index);
	int type = lua_type(L, index);
	if (luamodules::IsVectorType(type))
	{
		WriteVector(L, packer, index);
		return;
	}
	switch (type)
	{
		case LUA_TNIL:
			msgpack_pack_nil(&packer->writer);
			break;
		case LUA_TBOOLEAN:
			lua_toboolean(L, index) ? msgpack_pack_true(&packer->writer) : msgpack_pack_false(&packer->writer);
			break;
		case LUA_TLIGHTUSERDATA:
			// An associated extension comes first; otherwise the address itself is written as an
			// unsigned integer.
			if (!PackByType(L, packer, index, LUA_TLIGHTUSERDATA))
			{
				msgpack_pack_uint64(&packer->writer, reinterpret_cast<uintptr_t>(lua_touserdata(L, index)));
			}
			break;
		case LUA_TNUMBER:
			EncodeNumber(L, packer, index);
			break;
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* bytes = lua_tolstring(L, index, &length);
			WriteString(packer, StringFamilyOf(packer->flags), bytes, length);
			break;
		}
		case LUA_TTABLE:
			// This bound also ends tables that contain themselves: the inner reference becomes nil
			// once the level is reached.
			if (level >= kMaxTableLevel)
			{
				msgpack_pack_nil(&packer->writer);
			}
			else
			{
				EncodeTable(L, packer, index, level);
			}
			break;
		case LUA_TFUNCTION:
			if (lua_msgpack_isnull(L, index))
			{
				msgpack_pack_nil(&packer->writer);
				break;
			}
			EncodeOther(L, packer, index, type);
			break;
		default:
			EncodeOther(L, packer, index, type);
			break;
	}
}
}
