#include "LuaStateAllocator.h"

#include "LuaDialect.h"

#include <mimalloc.h>

#include <cstdio>

namespace ky
{
void* LuaStateAllocate(void*, void* block, size_t, size_t newSize)
{
	if (newSize == 0)
	{
		mi_free(block);
		return nullptr;
	}
	if (!block)
	{
		return mi_malloc(newSize);
	}
	return mi_realloc(block, newSize);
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

lua_State* NewRuntimeState()
{
	lua_State* L = lua_newstate(&LuaStateAllocate, nullptr);
	if (!L)
	{
		return nullptr;
	}
	lua_atpanic(L, &LuaStatePanic);
	lua_gc(L, LUA_GCGEN, 0, 0);
	return L;
}
}
