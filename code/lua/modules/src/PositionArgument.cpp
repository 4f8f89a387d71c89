/*
 * Returns the default or a checked integer; 2.0 and "2" raise an argument error, while 0 passes
 * for callers to judge.
 */
#include "PositionArgument.h"

#include "lauxlib.h"

lua_Integer CheckPositionArgument(lua_State* L, int arg, lua_Integer defaultValue)
{
	if (lua_isnoneornil(L, arg))
	{
		return defaultValue;
	}
	if (!lua_isinteger(L, arg))
	{
		luaL_argerror(L, arg, "integer expected");
	}
	lua_Integer value = lua_tointeger(L, arg);
	if (value < 0)
	{
		luaL_argerror(L, arg, "invalid integer argument");
	}
	return value;
}
