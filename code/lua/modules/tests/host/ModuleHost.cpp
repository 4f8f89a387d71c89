// qlua54mod: the dialect's interpreter with the msgpack and json modules
// opened the way the Lua runtime opens them (globals and `require`), for the
// module tests. Both are in package.preload too, so a test can open one
// again.
//
//   qlua54mod script.lua [args...]
// The script sees its arguments in `arg` (arg[0] is the script), and a
// global resetmodules() that puts the modules' per-state settings back to a
// fresh state's. An error prints its traceback and exits with status 1.

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "lauxlib.h"
#include "lualib.h"

#include "LuaJson.h"
#include "LuaMsgpack.h"

namespace
{
int Traceback(lua_State* L)
{
	const char* message = lua_tostring(L, 1);
	luaL_traceback(L, L, message ? message : luaL_tolstring(L, 1, nullptr), 1);
	return 1;
}

// resetmodules(): forgets every option and extension the modules keep in
// the registry, as in a fresh state (the debug library does not hand the
// registry to scripts).
int ResetModules(lua_State* L)
{
	for (const char* key : {"lua_msgpack_flags", "lua_msgpack_meta", "lua_rapidjson"})
	{
		lua_pushnil(L);
		lua_setfield(L, LUA_REGISTRYINDEX, key);
	}
	return 0;
}

int RunScript(lua_State* L)
{
	int argc = static_cast<int>(lua_tointeger(L, 1));
	auto** argv = static_cast<char**>(lua_touserdata(L, 2));
	luaL_openlibs(L);
	luaL_requiref(L, "msgpack", luaopen_msgpack, 1);
	luaL_requiref(L, "json", luaopen_json, 1);
	lua_pop(L, 2);
	// Also preloaded, so a test can open a module again after clearing
	// package.loaded.
	luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
	lua_pushcfunction(L, luaopen_msgpack);
	lua_setfield(L, -2, "msgpack");
	lua_pushcfunction(L, luaopen_json);
	lua_setfield(L, -2, "json");
	lua_pop(L, 1);
	lua_register(L, "resetmodules", ResetModules);

	lua_createtable(L, argc, 0);
	for (int i = 1; i < argc; ++i)
	{
		lua_pushstring(L, argv[i]);
		lua_rawseti(L, -2, i - 1);
	}
	lua_setglobal(L, "arg");

	if (luaL_loadfile(L, argv[1]) != LUA_OK)
	{
		return lua_error(L);
	}
	for (int i = 2; i < argc; ++i)
	{
		lua_pushstring(L, argv[i]);
	}
	lua_call(L, argc - 2, 0);
	return 0;
}
}

int main(int argc, char** argv)
{
	if (argc < 2)
	{
		std::fprintf(stderr, "usage: %s script.lua [args...]\n", argv[0]);
		return 2;
	}
	lua_State* L = luaL_newstate();
	if (L == nullptr)
	{
		std::fprintf(stderr, "%s: cannot create a Lua state\n", argv[0]);
		return 1;
	}
	lua_pushcfunction(L, Traceback);
	lua_pushcfunction(L, RunScript);
	lua_pushinteger(L, argc);
	lua_pushlightuserdata(L, argv);
	int status = lua_pcall(L, 2, 0, 1);
	if (status != LUA_OK)
	{
		std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
	}
	std::fflush(stdout);
	lua_close(L);
	return status == LUA_OK ? 0 : 1;
}
