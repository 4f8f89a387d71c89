// The standard libraries of qlua54, the msgpack and json modules that
// resource scripts have as globals, and the glm module that they require,
// so that code tried in the interpreter runs the same in a resource. The interpreter's lua.c calls this in place
// of luaL_openlibs (see its CMake target).

#include "lauxlib.h"
#include "lualib.h"

#include "LuaJson.h"
#include "lglm.h"
#include "LuaMsgpack.h"

extern "C" void qlua54_openlibs(lua_State* L)
{
	luaL_openlibs(L);
	luaL_requiref(L, "msgpack", luaopen_msgpack, 1);
	luaL_requiref(L, "json", luaopen_json, 1);
	lua_pop(L, 2);
	// No global: require 'glm' opens it on first use.
	luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
	lua_pushcfunction(L, luaopen_glm);
	lua_setfield(L, -2, "glm");
	lua_pop(L, 1);
}
