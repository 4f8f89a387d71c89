// The null sentinel is a constant C function, so it needs no per-state
// storage and compares equal across the msgpack and json modules of a state.

#include "LuaMsgpack.h"

int lua_msgpack_null(lua_State* L)
{
	lua_pushcfunction(L, lua_msgpack_null);
	return 1;
}

bool lua_msgpack_isnull(lua_State* L, int index)
{
	return lua_type(L, index) == LUA_TFUNCTION && lua_tocfunction(L, index) == lua_msgpack_null;
}
