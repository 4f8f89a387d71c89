/*
 * Fills a new Lua state with its libraries and the host table inside one protected call, so an
 * error raised by an opener comes back as text and a false result.
 */
#include "RuntimeLibraries.h"

#include "OstraEntries.h"
#include "ScriptThreads.h"

#include "LuaJson.h"
#include "LuaMsgpack.h"

#include "lauxlib.h"
#include "lualib.h"

namespace ky
{
namespace
{
constexpr luaL_Reg kLibraries[] = {
	{"_G", luaopen_base},
	{LUA_TABLIBNAME, luaopen_table},
	{LUA_STRLIBNAME, luaopen_string},
	{LUA_MATHLIBNAME, luaopen_math},
	{LUA_DBLIBNAME, luaopen_debug},
	{LUA_COLIBNAME, luaopen_coroutine},
	{LUA_UTF8LIBNAME, luaopen_utf8},
	{LUA_IOLIBNAME, luaopen_io},
	{LUA_OSLIBNAME, luaopen_os},
	{"msgpack", luaopen_msgpack},
	{"json", luaopen_json},
};

int OpenLibraries(lua_State* L)
{
	auto* traceback = static_cast<lua_CFunction*>(lua_touserdata(L, 1));
	for (const auto& library : kLibraries)
	{
		// The module becomes a global and is also left on the stack; popping it keeps the stack
		// level through the loop.
		luaL_requiref(L, library.name, library.func, 1);
		lua_pop(L, 1);
	}

	lua_getglobal(L, LUA_DBLIBNAME);
	lua_getfield(L, -1, "traceback");
	*traceback = lua_tocfunction(L, -1);
	lua_pop(L, 2);

	PushHostTable(L);
	lua_setglobal(L, "Ostra");
	return 0;
}
}

bool OpenRuntimeLibraries(lua_State* L, lua_CFunction* traceback, std::string* error)
{
	*traceback = nullptr;
	// Neither a plain C function nor light userdata allocates, so nothing raises before lua_pcall
	// takes over.
	lua_pushcfunction(L, &OpenLibraries);
	lua_pushlightuserdata(L, traceback);
	if (lua_pcall(L, 1, 0, 0) != LUA_OK)
	{
		*error = ErrorValueText(L, L);
		lua_pop(L, 1);
		return false;
	}
	return true;
}
}
