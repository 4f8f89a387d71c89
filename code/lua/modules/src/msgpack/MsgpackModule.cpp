// Opening the msgpack module: the module table, the packer metatable and
// the state's default options.

#include "lauxlib.h"

#include "LuaMsgpack.h"
#include "MsgpackDecoder.h"
#include "MsgpackExtensions.h"
#include "MsgpackOptions.h"
#include "PackerObject.h"

namespace
{
// Answers false whatever it is given; scripts reach it as "safe".
int AlwaysFalse(lua_State* L)
{
	lua_pushboolean(L, 0);
	return 1;
}
}

int luaopen_msgpack(lua_State* L)
{
	using namespace luamsgpack;
	static const luaL_Reg functions[] = {
		{"pack", Pack},
		{"pack_args", PackArgs},
		{"unpack", Unpack},
		{"next", Next},
		{"new", NewUserPacker},
		{"setoption", SetOption},
		{"getoption", GetOption},
		{"set_string", SetStringMode},
		{"set_array", SetArrayMode},
		{"set_integer", SetIntegerMode},
		{"set_number", SetNumberMode},
		{"safe", AlwaysFalse},
		{"extend", Extend},
		{"extend_get", ExtendGet},
		{"extend_clear", ExtendClear},
		{"gettype", GetType},
		{"settype", SetType},
		{nullptr, nullptr},
	};
	luaL_newlib(L, functions);
	RegisterPackerMetatable(L);
	// Opening the module again in the same state resets the options that scripts have set.
	WriteOptions(L, kDefaultOptions);

	// Both names hold the same C function without upvalues, so they compare equal in Lua. The
	// decoder pushes this function for nil when the sentinel option is on.
	lua_pushcfunction(L, lua_msgpack_null);
	lua_setfield(L, -2, "null");
	lua_pushcfunction(L, lua_msgpack_null);
	lua_setfield(L, -2, "sentinel");
	lua_pushliteral(L, "luamsgpack-c");
	lua_setfield(L, -2, "_NAME");
	lua_pushliteral(L, "luamsgpack-c 1.2.5");
	lua_setfield(L, -2, "_VERSION");
	lua_pushliteral(L, "Copyright (C) the Quovan Server developers");
	lua_setfield(L, -2, "_COPYRIGHT");
	lua_pushliteral(L, "msgpack-c bindings for Lua");
	lua_setfield(L, -2, "_DESCRIPTION");
	// The field assignments rely on the module table lying directly below the pushed value, so
	// each step must leave the stack balanced.
	PushPackerMethods(L);
	lua_setfield(L, -2, "packers");
	return 1;
}
