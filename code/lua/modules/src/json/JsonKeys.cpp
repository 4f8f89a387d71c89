/*
 * Reads numbers and strings from the Lua stack into JsonKey values, compares them and pushes them
 * back. KeyAt also serves ReadKeyList, and both comparisons keep numbers and strings apart, so 1
 * and "1" are different keys.
 */
#include "JsonKeys.h"

#include <cstring>

#include "JsonExceptions.h"

namespace luajson
{
void JsonKey::Push(lua_State* L) const
{
	if (!isNumber)
	{
		// The length is passed so that bytes after a zero byte survive, although comparisons stop
		// there.
		lua_pushlstring(L, value.text, length);
	}
	else if (isInteger)
	{
		lua_pushinteger(L, value.integer);
	}
	else
	{
		lua_pushnumber(L, value.number);
	}
}

std::optional<JsonKey> KeyAt(lua_State* L, int index)
{
	JsonKey key;
	// The type is tested first because lua_tolstring would convert a number in place.
	switch (lua_type(L, index))
	{
		case LUA_TNUMBER:
			key.isNumber = true;
			key.isInteger = lua_isinteger(L, index);
			if (key.isInteger)
			{
				key.value.integer = lua_tointeger(L, index);
			}
			else
			{
				key.value.number = lua_tonumber(L, index);
			}
			return key;
		case LUA_TSTRING:
			key.value.text = lua_tolstring(L, index, &key.length);
			return key;
		default:
			return std::nullopt;
	}
}

bool SameKey(const JsonKey& a, const JsonKey& b)
{
	if (a.isNumber != b.isNumber)
	{
		return false;
	}
	return a.isNumber ? a.AsDouble() == b.AsDouble() : std::strcmp(a.value.text, b.value.text) == 0;
}

bool KeyBefore(const JsonKey& a, const JsonKey& b)
{
	if (a.isNumber != b.isNumber)
	{
		return a.isNumber;
	}
	return a.isNumber ? a.AsDouble() < b.AsDouble() : std::strcmp(a.value.text, b.value.text) < 0;
}

void ReadKeyList(lua_State* L, int index, std::vector<JsonKey>& keys)
{
	lua_Unsigned count = lua_rawlen(L, index);
	for (lua_Unsigned i = 1; i <= count; ++i)
	{
		lua_rawgeti(L, index, static_cast<lua_Integer>(i));
		std::optional<JsonKey> key = KeyAt(L, -1);
		if (!key)
		{
			// The offending item stays on the stack; RaiseFailure cuts it off.
			throw rapidjson::LuaTypeException(lua_type(L, -1), rapidjson::LuaTypeException::kKey);
		}
		lua_pop(L, 1); // the list table keeps the string alive
		keys.push_back(*key);
	}
}
}
