/*
 * Marks tables as JSON objects or arrays through a metatable field and reads that mark back.
 * RegisterMarkerMetatables has to run before Mark, which attaches the registered metatables by
 * name, while IsObject and IsArray answer from JsonTypeOf.
 */
#include "JsonMarkers.h"

#include <cstring>

#include "lauxlib.h"

namespace luajson
{
namespace
{
int Mark(lua_State* L, const char* metatableName, const char* typeName)
{
	switch (lua_type(L, 1))
	{
		case LUA_TNONE:
		case LUA_TNIL:
			lua_newtable(L);
			luaL_setmetatable(L, metatableName);
			return 1;
		case LUA_TTABLE:
			lua_settop(L, 1);
			if (lua_getmetatable(L, 1))
			{
				// An existing metatable is kept and changed in place, so other tables sharing it
				// take on the mark too.
				lua_pushstring(L, typeName);
				lua_setfield(L, -2, "__jsontype");
				lua_pop(L, 1);
			}
			else
			{
				luaL_setmetatable(L, metatableName);
			}
			return 1;
		default:
			return luaL_argerror(L, 1, "optional table excepted");
	}
}
}

JsonType JsonTypeOf(lua_State* L, int index)
{
	if (!lua_getmetatable(L, index))
	{
		return JsonType::None;
	}
	lua_pushstring(L, "__jsontype");
	JsonType type = JsonType::None;
	if (lua_rawget(L, -2) == LUA_TSTRING)
	{
		size_t length = 0;
		const char* text = lua_tolstring(L, -1, &length);
		// The length test makes the match exact: "arrays" or "Array" counts as an object.
		type = (length == 5 && std::memcmp(text, "array", 5) == 0) ? JsonType::Array : JsonType::Object;
	}
	// lua_rawget replaced the key with its value, so the value and the metatable are the two items
	// to drop.
	lua_pop(L, 2);
	return type;
}

void RegisterMarkerMetatables(lua_State* L)
{
	luaL_newmetatable(L, kArrayMetatable);
	lua_pushliteral(L, "array");
	lua_setfield(L, -2, "__jsontype");
	lua_pop(L, 1);
	luaL_newmetatable(L, kObjectMetatable);
	lua_pushliteral(L, "object");
	lua_setfield(L, -2, "__jsontype");
	lua_pop(L, 1);
}

int MarkObject(lua_State* L)
{
	return Mark(L, kObjectMetatable, "object");
}

int MarkArray(lua_State* L)
{
	return Mark(L, kArrayMetatable, "array");
}

int IsObject(lua_State* L)
{
	lua_pushboolean(L, JsonTypeOf(L, 1) == JsonType::Object);
	return 1;
}

int IsArray(lua_State* L)
{
	lua_pushboolean(L, JsonTypeOf(L, 1) == JsonType::Array);
	return 1;
}
}
