// Opening the json module: the marker metatables and the module table.

#include "lauxlib.h"

#include "JsonDecoder.h"
#include "JsonEncoder.h"
#include "JsonMarkers.h"
#include "JsonOptions.h"
#include "LuaJson.h"
#include "LuaMsgpack.h"

namespace
{
int UseLpeg(lua_State* L)
{
	return luaL_error(L, "use_lpeg has been deprecated!");
}
}

int luaopen_json(lua_State* L)
{
	using namespace luajson;
	RegisterMarkerMetatables(L);

	// The identity fields are listed without a function, so they start as
	// false and get their texts below.
	static const luaL_Reg functions[] = {
		{"decode", Decode},
		{"encode", Encode},
		{"setoption", SetOption},
		{"getoption", GetOption},
		{"null", lua_msgpack_null},
		{"object", MarkObject},
		{"array", MarkArray},
		{"isobject", IsObject},
		{"isarray", IsArray},
		{"use_lpeg", UseLpeg},
		{"_NAME", nullptr},
		{"_VERSION", nullptr},
		{"_COPYRIGHT", nullptr},
		{"_DESCRIPTION", nullptr},
		{"_COMPAT", nullptr},
		{nullptr, nullptr},
	};
	lua_createtable(L, 0, 15);
	luaL_setfuncs(L, functions, 0);

	lua_pushboolean(L, 0);
	lua_setfield(L, -2, "using_lpeg");
	lua_pushliteral(L, "lua-rapidjson");
	lua_setfield(L, -2, "_NAME");
	lua_pushliteral(L, "lua-rapidjson 1.2.0");
	lua_setfield(L, -2, "_VERSION");
	lua_pushliteral(L, "Copyright (C) the Quovan Server developers");
	lua_setfield(L, -2, "_COPYRIGHT");
	lua_pushliteral(L, "rapidjson bindings for Lua");
	lua_setfield(L, -2, "_DESCRIPTION");
	lua_pushboolean(L, 0);
	lua_setfield(L, -2, "_COMPAT");
	return 1;
}
