/*
 * Turns a byte window of a Lua string into Lua values. The shared driver checks its arguments,
 * then loops: it refuses headers with impossible counts, parses one object into the unpacker's
 * zone, converts it recursively onto the stack and clears the zone for the next one. The unpacker
 * stays on the stack below the results until the loop ends, so its index separates the caller's
 * arguments from the decoded values. The entry points differ in the default limit and in whether a
 * resume position comes before the values.
 */
#include "MsgpackDecoder.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

#include "lauxlib.h"

#include "ClaimedCounts.h"
#include "LuaMsgpack.h"
#include "ModuleDialect.h"
#include "MsgpackExtensions.h"
#include "MsgpackOptions.h"
#include "PackerObject.h"
#include "PositionArgument.h"

namespace luamsgpack
{
namespace
{
constexpr const char* kNestedMessage = "too many (nested) values in encoded msgpack";

struct VectorType
{
	int8_t type;
	uint32_t size;
};

// Payload bytes per vector identifier: two, three or four floats of four bytes each. Types 22 and
// 23 share a size, so only the identifier tells them apart.
constexpr VectorType kVectorTypes[] = {
	{20, 8},
	{21, 12},
	{22, 16},
	{23, 16},
};

// Builds the float from its bytes by shifting, so the byte order of the host does not matter: 00
// 00 80 3F gives 0x3F800000, which is 1.0.
float LoadFloatLittleEndian(const char* in)
{
	uint32_t bits = 0;
	for (int i = 0; i < 4; ++i)
	{
		// The cast to unsigned char comes first, because a signed byte such as 0x80 would
		// otherwise spread ones into the higher bits.
		bits |= static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
	}
	float value;
	std::memcpy(&value, &bits, sizeof value);
	return value;
}

void PushNilOrSentinel(lua_State* L, bool useSentinel)
{
	if (useSentinel && lua_isnil(L, -1))
	{
		lua_pop(L, 1);
		lua_pushcfunction(L, lua_msgpack_null);
	}
}

void DecodeArray(lua_State* L, const msgpack_object_array& array, bool useSentinel)
{
	// The size is only a preallocation hint, and one that does not fit an int is dropped.
	lua_createtable(L, array.size > INT_MAX ? 0 : static_cast<int>(array.size), 0);
	luaL_checkstack(L, 2, kNestedMessage);
	for (uint32_t i = 0; i < array.size; ++i)
	{
		DecodeObject(L, array.ptr[i], useSentinel);
		PushNilOrSentinel(L, useSentinel);
		// A nil is skipped but its index is still used up, so [1, nil, 3] becomes a table with
		// keys 1 and 3.
		if (lua_isnil(L, -1))
		{
			lua_pop(L, 1);
		}
		else
		{
			lua_rawseti(L, -2, static_cast<lua_Integer>(i) + 1);
		}
	}
}

void DecodeMap(lua_State* L, const msgpack_object_map& map, bool useSentinel)
{
	lua_newtable(L);
	luaL_checkstack(L, 5, kNestedMessage);
	for (uint32_t i = 0; i < map.size; ++i)
	{
		DecodeObject(L, map.ptr[i].key, useSentinel);
		PushNilOrSentinel(L, useSentinel);
		// Lua refuses nil as a table key, so without the sentinel the whole pair is dropped and
		// its value is not converted.
		if (lua_isnil(L, -1))
		{
			lua_pop(L, 1);
			continue;
		}
		DecodeObject(L, map.ptr[i].val, useSentinel);
		// A nil value is stored as nil even when the sentinel is on, which leaves the key absent.
		lua_rawset(L, -3);
	}
}

void DecodeExtension(lua_State* L, const msgpack_object_ext& ext)
{
	for (const VectorType& vector : kVectorTypes)
	{
		if (vector.type == ext.type)
		{
			if (ext.size != vector.size)
			{
				luaL_error(L, "msgpack vector: expected <%d> actual <%d>", static_cast<int>(vector.size), static_cast<int>(ext.size));
			}
			float components[4] = {0.0f, 0.0f, 0.0f, 0.0f};
			for (uint32_t i = 0; i < ext.size / 4; ++i)
			{
				components[i] = LoadFloatLittleEndian(ext.ptr + 4 * i);
			}
			luamodules::PushVector(L, vector.type, components);
			return;
		}
	}
	PushExtensionRegistry(L);
	// Only a table entry can decode. Any other entry, a number included, falls through to the raw
	// payload below.
	if (lua_rawgeti(L, -1, ext.type) == LUA_TTABLE)
	{
		lua_getfield(L, -1, "__unpack");
		if (lua_type(L, -1) != LUA_TFUNCTION)
		{
			luaL_error(L, "msgpack extension type: invalid decoder!");
		}
		lua_pushlstring(L, ext.ptr, ext.size);
		lua_pushinteger(L, ext.type);
		lua_call(L, 2, 1);
		// The stack holds registry, extension table and result. The result takes the registry's
		// slot and the pop drops the table, so one value remains.
		lua_replace(L, -3);
		lua_pop(L, 1);
		return;
	}
	// Without a decoder the payload becomes a plain string and its type identifier is lost.
	lua_pop(L, 2);
	lua_pushlstring(L, ext.ptr, ext.size);
}

enum class Stop
{
	Done,
	Incomplete,
	Invalid,
	NoMemory,
};

const char* StopMessage(Stop stop)
{
	switch (stop)
	{
		case Stop::Incomplete:
			return "msgpack format data is incomplete";
		case Stop::Invalid:
			return "msgpack format data is invalid";
		case Stop::NoMemory:
			return "msgpack memory allocation failed";
		case Stop::Done:
			break;
	}
	return "";
}

int DecodeString(lua_State* L, lua_Integer defaultLimit, bool returnsPosition)
{
	size_t length = 0;
	const char* data = luaL_checklstring(L, 1, &length);
	lua_Integer position = CheckPositionArgument(L, 2, 1);
	lua_Integer limit = luaL_optinteger(L, 3, defaultLimit);
	lua_Integer end = CheckPositionArgument(L, 4, 0);

	// Next answers 0 at the end and a negative number for incomplete input. Passing either back as
	// the position returns it with nil, which lets a loop stop cleanly.
	if (lua_isinteger(L, 2) && position <= 0)
	{
		lua_pushinteger(L, position);
		lua_pushnil(L);
		return 2;
	}
	if (length == 0)
	{
		return 0;
	}
	if (limit < 0)
	{
		return luaL_error(L, "invalid limit");
	}
	// A position one past the last byte is accepted and gives an empty window.
	if (static_cast<uint64_t>(position - 1) > length)
	{
		return luaL_error(L, "start offset greater than input length");
	}
	if (end != 0)
	{
		if (end < position - 1)
		{
			return luaL_error(L, "end position less than offset");
		}
		if (static_cast<uint64_t>(end) > length)
		{
			return luaL_error(L, "ending offset greater than input ending position");
		}
	}

	size_t windowEnd = end == 0 ? length : static_cast<size_t>(end);
	Packer* unpacker = NewPacker(L, kModeUnpacker);
	int unpackerIndex = lua_gettop(L);
	bool useSentinel = (unpacker->flags & kSentinel) != 0;
	size_t offset = static_cast<size_t>(position - 1);
	lua_Integer count = 0;
	Stop stop = Stop::Done;
	for (;;)
	{
		if (offset < windowEnd && ClaimsMoreThanItHolds(data, offset, windowEnd))
		{
			// Next derives its answer from the offset, so five bytes holding only an oversized
			// array header give -6.
			offset = windowEnd;
			stop = Stop::Incomplete;
			break;
		}
		msgpack_object object;
		msgpack_unpack_return status = msgpack_unpack(data, windowEnd, &offset, &unpacker->zone, &object);
		if (status == MSGPACK_UNPACK_SUCCESS || status == MSGPACK_UNPACK_EXTRA_BYTES)
		{
			luaL_checkstack(L, 1, kNestedMessage);
			DecodeObject(L, object, useSentinel);
			// The converted values no longer need the parsed object, so the zone can be emptied
			// before the next round.
			msgpack_zone_clear(&unpacker->zone);
			++count;
			// Success means that the window was used up exactly, while extra bytes mean that
			// another object may follow. A limit of 0 decodes until the window ends.
			if (status == MSGPACK_UNPACK_SUCCESS || (limit > 0 && count == limit))
			{
				break;
			}
			continue;
		}
		stop = status == MSGPACK_UNPACK_CONTINUE ? Stop::Incomplete
		     : status == MSGPACK_UNPACK_PARSE_ERROR ? Stop::Invalid
		                                           : Stop::NoMemory;
		break;
	}

	if (stop != Stop::Done)
	{
		// Drops the values decoded so far, so incomplete or invalid input yields no partial
		// results.
		lua_settop(L, unpackerIndex);
		ClosePacker(L, unpackerIndex);
		if (returnsPosition && stop == Stop::Incomplete)
		{
			lua_pushinteger(L, -static_cast<lua_Integer>(offset + 1));
			lua_pushnil(L);
			return 2;
		}
		return luaL_error(L, "%s", StopMessage(stop));
	}

	ClosePacker(L, unpackerIndex);
	lua_remove(L, unpackerIndex);
	if (returnsPosition)
	{
		luaL_checkstack(L, 1, kNestedMessage);
		// With bytes 01 02 and a limit of 1 the offset stops at 1, so the next position is 2. A
		// window that is used up gives 0.
		lua_pushinteger(L, offset < windowEnd ? static_cast<lua_Integer>(offset + 1) : 0);
		lua_insert(L, unpackerIndex);
		return static_cast<int>(count) + 1;
	}
	return static_cast<int>(count);
}
}

void DecodeObject(lua_State* L, const msgpack_object& object, bool useSentinel)
{
	// Runs at each nesting level, so deeply nested input ends in a Lua error instead of
	// overrunning the stack.
	luaL_checkstack(L, 1, kNestedMessage);
	switch (object.type)
	{
		case MSGPACK_OBJECT_NIL:
			lua_pushnil(L);
			break;
		case MSGPACK_OBJECT_BOOLEAN:
			lua_pushboolean(L, object.via.boolean);
			break;
		case MSGPACK_OBJECT_POSITIVE_INTEGER:
			if (object.via.u64 > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
			{
				// Values above 2^63 - 1 do not fit a Lua integer and become floats, which can lose
				// low digits.
				lua_pushnumber(L, static_cast<lua_Number>(object.via.u64));
			}
			else
			{
				lua_pushinteger(L, static_cast<lua_Integer>(object.via.u64));
			}
			break;
		case MSGPACK_OBJECT_NEGATIVE_INTEGER:
			lua_pushinteger(L, object.via.i64);
			break;
		case MSGPACK_OBJECT_FLOAT32:
		case MSGPACK_OBJECT_FLOAT64:
			lua_pushnumber(L, object.via.f64);
			break;
		case MSGPACK_OBJECT_STR:
			lua_pushlstring(L, object.via.str.ptr, object.via.str.size);
			break;
		case MSGPACK_OBJECT_BIN:
			lua_pushlstring(L, object.via.bin.ptr, object.via.bin.size);
			break;
		case MSGPACK_OBJECT_ARRAY:
			DecodeArray(L, object.via.array, useSentinel);
			break;
		case MSGPACK_OBJECT_MAP:
			DecodeMap(L, object.via.map, useSentinel);
			break;
		case MSGPACK_OBJECT_EXT:
			DecodeExtension(L, object.via.ext);
			break;
	}
}

int Unpack(lua_State* L)
{
	return DecodeString(L, 0, false);
}

int Next(lua_State* L)
{
	return DecodeString(L, 1, true);
}
}

int lua_msgpack_unpack_all(lua_State* L)
{
	// Drops further arguments, so a position, limit or end passed by the caller has no effect.
	lua_settop(L, 1);
	return luamsgpack::DecodeString(L, 0, false);
}
