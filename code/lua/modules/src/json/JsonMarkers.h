// Object and array markers: a value's JSON type is the string `__jsontype`
// of its metatable (read raw): "array" exactly, or any other string for an
// object. Decoded tables carry the registry metatables "lua_rapidjson_object"
// and "lua_rapidjson_array", so empty ones encode back to {} and [].
#pragma once

#include "lua.h"

namespace luajson
{
constexpr const char* kObjectMetatable = "lua_rapidjson_object";
constexpr const char* kArrayMetatable = "lua_rapidjson_array";

enum class JsonType
{
	None,
	Object,
	Array,
};

JsonType JsonTypeOf(lua_State* L, int index);

// Creates (or reuses) the two registry metatables.
void RegisterMarkerMetatables(lua_State* L);

// Lua functions of the module table.
int MarkObject(lua_State* L);
int MarkArray(lua_State* L);
int IsObject(lua_State* L);
int IsArray(lua_State* L);
}
