/*
 * Reports an error no protected call caught, flushing it to standard error before returning to
 * Lua, which then aborts.
 */
#include "LuaStateAllocator.h"

#include "LuaDialect.h"

#include <cstdio>

namespace ky
{
int LuaStatePanic(lua_State* L)
{
	const char* message = nullptr;
	if (dialect::IsTextType(lua_type(L, -1)))
	{
		message = lua_tostring(L, -1);
	}
	std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n",
	             message ? message : "error object is not a string");
	std::fflush(stderr);
	return 0;
}
}
