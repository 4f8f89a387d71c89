// json.decode: a RapidJSON reader over a bounded byte range, with an event
// handler (JsonBuilder) that builds the Lua values on the Lua stack as the
// text is read. No document tree is built. Syntax errors are returned as
// (nil, offset, message); only failures of the Lua machinery are raised.
//
// Positions: parsing starts at the 1-based `position` argument, and both the
// position after the document and error offsets are reported in the whole
// text (error offsets 0-based), whatever the start.

#include "JsonDecoder.h"

#include <cstdint>

#include "lauxlib.h"

#include "JsonErrorBoundary.h"
#include "JsonMarkers.h"
#include "JsonOptions.h"
#include "LuaMsgpack.h"
#include "PositionArgument.h"
#include "RapidJsonConfig.h"
#include "StateAllocator.h"

namespace luajson
{
namespace
{
constexpr unsigned kDefaultParseFlags = rapidjson::kParseTrailingCommasFlag | rapidjson::kParseNanAndInfFlag;
constexpr unsigned kExtendedParseFlags = kDefaultParseFlags | rapidjson::kParseCommentsFlag | rapidjson::kParseFullPrecisionFlag;
constexpr size_t kReaderStackCapacity = 256;
constexpr size_t kInitialFrames = 16;

// A read-only stream over a byte range; a zero byte reads like the end.
struct SpanStream
{
	using Ch = char;

	const char* cur;
	const char* start;
	size_t length;

	Ch Peek() const { return static_cast<size_t>(cur - start) < length ? *cur : '\0'; }
	Ch Take()
	{
		Ch c = Peek();
		if (static_cast<size_t>(cur - start) < length)
		{
			++cur;
		}
		return c;
	}
	size_t Tell() const { return static_cast<size_t>(cur - start); }

	// Writing is never asked of it (no in-place parsing).
	Ch* PutBegin() { throw rapidjson::LuaException("SpanStream is read-only"); }
	void Put(Ch) { throw rapidjson::LuaException("SpanStream is read-only"); }
	void Flush() {}
	size_t PutEnd(Ch*) { throw rapidjson::LuaException("SpanStream is read-only"); }
};

struct JsonBuildFrame
{
	uint32_t count;
	void (*store)(lua_State* L, JsonBuildFrame& frame);
};

void StoreNothing(lua_State*, JsonBuildFrame&)
{
}

void StoreElement(lua_State* L, JsonBuildFrame& frame)
{
	++frame.count;
	lua_rawseti(L, -2, frame.count);
}

void StoreMember(lua_State* L, JsonBuildFrame&)
{
	lua_rawset(L, -3);
}

// The reader's event handler. Every value is pushed and handed to the store
// action of the container being filled.
class JsonBuilder
{
public:
	JsonBuilder(lua_State* L, StateAllocator* allocator, uint64_t flags, int nullIndex, int objectMetaIndex, int arrayMetaIndex)
		: L(L), frames_(allocator, kInitialFrames * sizeof(JsonBuildFrame)), flags_(flags), nullIndex_(nullIndex),
		  objectMetaIndex_(objectMetaIndex), arrayMetaIndex_(arrayMetaIndex)
	{
	}

	bool TooDeep() const { return tooDeep_; }

	bool Null()
	{
		if (nullIndex_ > 0)
		{
			lua_pushvalue(L, nullIndex_);
		}
		else if ((flags_ & kNullIsNil) == 0)
		{
			lua_pushcfunction(L, lua_msgpack_null);
		}
		else
		{
			lua_pushnil(L);
		}
		return Stored();
	}
	bool Bool(bool b)
	{
		lua_pushboolean(L, b);
		return Stored();
	}
	bool Int(int i)
	{
		lua_pushinteger(L, i);
		return Stored();
	}
	bool Uint(unsigned u)
	{
		lua_pushinteger(L, u);
		return Stored();
	}
	bool Int64(int64_t i)
	{
		lua_pushinteger(L, i);
		return Stored();
	}
	bool Uint64(uint64_t u)
	{
		if (u > static_cast<uint64_t>(INT64_MAX))
		{
			lua_pushnumber(L, static_cast<lua_Number>(u));
		}
		else
		{
			lua_pushinteger(L, static_cast<lua_Integer>(u));
		}
		return Stored();
	}
	bool Double(double d)
	{
		lua_pushnumber(L, d);
		return Stored();
	}
	bool RawNumber(const char* text, rapidjson::SizeType length, bool)
	{
		lua_pushlstring(L, text, length); // only with kParseNumbersAsStrings, never set
		return Stored();
	}
	bool String(const char* text, rapidjson::SizeType length, bool)
	{
		lua_pushlstring(L, text, length);
		return Stored();
	}
	bool Key(const char* text, rapidjson::SizeType length, bool)
	{
		lua_pushlstring(L, text, length);
		return true;
	}
	bool StartObject() { return Open(objectMetaIndex_, kObjectMetatable, StoreMember); }
	bool EndObject(rapidjson::SizeType) { return Close(); }
	bool StartArray() { return Open(arrayMetaIndex_, kArrayMetatable, StoreElement); }
	bool EndArray(rapidjson::SizeType) { return Close(); }

private:
	bool Stored()
	{
		current_.store(L, current_);
		return true;
	}

	bool Open(int metaIndex, const char* markerName, void (*store)(lua_State*, JsonBuildFrame&))
	{
		if (depth_ >= kMaxDecodeDepth)
		{
			tooDeep_ = true;
			return false;
		}
		// The table, and a key and a value above it.
		if (!lua_checkstack(L, 3))
		{
			return false;
		}
		lua_newtable(L);
		if (metaIndex > 0)
		{
			lua_pushvalue(L, metaIndex);
			lua_setmetatable(L, -2);
		}
		else
		{
			luaL_setmetatable(L, markerName);
		}
		*frames_.template Push<JsonBuildFrame>() = current_;
		current_ = {0, store};
		++depth_;
		return true;
	}

	bool Close()
	{
		current_ = *frames_.template Pop<JsonBuildFrame>(1);
		--depth_;
		return Stored();
	}

	lua_State* L;
	rapidjson::internal::Stack<StateAllocator> frames_;
	uint64_t flags_;
	int nullIndex_;
	int objectMetaIndex_;
	int arrayMetaIndex_;
	JsonBuildFrame current_ = {0, StoreNothing};
	int depth_ = 0;
	bool tooDeep_ = false;
};

struct ParseOutcome
{
	bool ok;
	rapidjson::ParseErrorCode code;
	size_t offset;     // where the reader stopped, from the start position
	size_t consumed;   // bytes read from the start position on success
	bool tooDeep;
};

ParseOutcome Parse(lua_State* L, SpanStream& stream, lua_Integer preset, uint64_t flags, int nullIndex, int objectMetaIndex, int arrayMetaIndex)
{
	StateAllocator allocator(L);
	JsonBuilder builder(L, &allocator, flags, nullIndex, objectMetaIndex, arrayMetaIndex);
	rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, StateAllocator> reader(&allocator, kReaderStackCapacity);
	rapidjson::ParseResult result = preset == kPresetExtended ? reader.Parse<kExtendedParseFlags>(stream, builder)
	                                                          : reader.Parse<kDefaultParseFlags>(stream, builder);
	return {!result.IsError(), result.Code(), result.Offset(), stream.Tell(), builder.TooDeep()};
}

int ReturnSyntaxError(lua_State* L, const char* message, lua_Integer offset)
{
	lua_pushnil(L);
	lua_pushinteger(L, offset);
	lua_pushfstring(L, "%s (%I)", message, static_cast<LUAI_UACINT>(offset));
	return 3;
}
}

int Decode(lua_State* L)
{
	PushOptionStore(L);
	int store = lua_gettop(L);
	auto flags = static_cast<uint64_t>(ReadSlot(L, store, kFlagsSlot, static_cast<lua_Integer>(kDefaultFlags)));
	lua_Integer preset = ReadSlot(L, store, kDecoderPresetSlot, kPresetDefault);
	lua_pop(L, 1);

	const char* text = "";
	size_t length = 0;
	switch (lua_type(L, 1))
	{
		case LUA_TNIL:
			break;
		case LUA_TLIGHTUSERDATA:
			// A raw pointer from a script would read arbitrary memory.
			return luaL_typeerror(L, 1, "string");
		default:
			text = luaL_checklstring(L, 1, &length);
			break;
	}
	constexpr int positionArg = 2;
	lua_Integer position = CheckPositionArgument(L, positionArg, 1);
	int nullIndex = lua_gettop(L) >= positionArg + 1 ? positionArg + 1 : 0;
	int objectMetaIndex = lua_istable(L, positionArg + 2) ? positionArg + 2 : 0;
	int arrayMetaIndex = lua_istable(L, positionArg + 3) ? positionArg + 3 : 0;

	if (length == 0)
	{
		return ReturnSyntaxError(L, rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentEmpty), 0);
	}
	if (position == 0 || static_cast<lua_Unsigned>(position) > length)
	{
		return luaL_error(L, "invalid position");
	}

	int entryTop = lua_gettop(L);
	size_t skipped = static_cast<size_t>(position - 1);
	SpanStream stream{text + skipped, text + skipped, length - skipped};
	JsonFailure failure;
	try
	{
		ParseOutcome outcome = Parse(L, stream, preset, flags, nullIndex, objectMetaIndex, arrayMetaIndex);
		if (outcome.ok)
		{
			lua_pushinteger(L, static_cast<lua_Integer>(skipped + outcome.consumed + 1));
			return 2;
		}
		lua_settop(L, entryTop);
		const char* message = outcome.tooDeep ? "Maximum nesting depth exceeded." : rapidjson::GetParseError_En(outcome.code);
		return ReturnSyntaxError(L, message, static_cast<lua_Integer>(skipped + outcome.offset));
	}
	catch (const std::exception& e)
	{
		failure = JsonFailure::From(e);
	}
	lua_settop(L, entryTop);
	lua_pushnil(L);
	lua_pushinteger(L, -1);
	if (!PushTextProtected(L, failure.message.c_str()))
	{
		lua_pushnil(L);
	}
	return 3;
}
}
