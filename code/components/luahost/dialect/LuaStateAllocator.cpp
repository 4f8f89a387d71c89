#include "LuaStateAllocator.h"

#include "LuaDialect.h"

#include <cstdio>
#include <cstdlib>

namespace ky
{
void* LuaStateAllocate(void*, void* block, size_t, size_t newSize)
{
	if (newSize == 0)
	{
		std::free(block);
		return nullptr;
	}
	return std::realloc(block, newSize);
}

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

// The collector stays in the dialect's default, incremental mode.
lua_State* NewRuntimeState()
{
	lua_State* L = lua_newstate(&LuaStateAllocate, nullptr);
	if (!L)
	{
		return nullptr;
	}
	lua_atpanic(L, &LuaStatePanic);
	return L;
}
}
