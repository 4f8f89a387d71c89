/*
 * Creates Lua states whose memory comes from mimalloc, with the panic handler installed and the
 * collector switched to generational mode.
 */
#include "LuaStateAllocator.h"

#include <mimalloc.h>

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
