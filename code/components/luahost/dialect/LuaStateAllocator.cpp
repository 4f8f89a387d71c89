#include "LuaStateAllocator.h"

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
