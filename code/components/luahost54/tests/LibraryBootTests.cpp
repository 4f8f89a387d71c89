// Opening a state's libraries runs protected: a state that runs out of
// memory at any point of it fails, with the allocator's error, and the
// process goes on.

#include "LuaStateAllocator.h"
#include "RuntimeLibraries.h"

#include "lauxlib.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ky
{
namespace
{
struct Budget
{
	size_t left;
};

// Refuses every allocation that would pass the budget.
void* LimitedAllocate(void* userData, void* block, size_t oldSize, size_t newSize)
{
	auto* budget = static_cast<Budget*>(userData);
	size_t old = block ? oldSize : 0;
	if (newSize > old && newSize - old > budget->left)
	{
		return nullptr;
	}
	budget->left = budget->left + old - newSize;
	return LuaStateAllocate(nullptr, block, oldSize, newSize);
}

TEST(LuaLibraryBoot, RunningOutOfMemoryAtAnyPointFailsTheBootOnly)
{
	int failed = 0;
	for (size_t limit = 4096; limit < 256 * 1024; limit += 1024)
	{
		Budget budget{limit};
		lua_State* L = lua_newstate(&LimitedAllocate, &budget);
		if (!L)
		{
			continue;
		}
		lua_atpanic(L, &LuaStatePanic);
		lua_CFunction traceback = nullptr;
		std::string error;
		if (!OpenRuntimeLibraries(L, &traceback, &error))
		{
			EXPECT_EQ(error, "not enough memory");
			++failed;
		}
		else
		{
			EXPECT_NE(traceback, nullptr);
		}
		lua_close(L);
	}
	EXPECT_GT(failed, 0);
}

TEST(LuaLibraryBoot, OpensTheLibrariesAndTheHostTable)
{
	lua_State* L = NewRuntimeState();
	ASSERT_NE(L, nullptr);
	lua_CFunction traceback = nullptr;
	std::string error;
	ASSERT_TRUE(OpenRuntimeLibraries(L, &traceback, &error)) << error;
	lua_getglobal(L, "debug");
	lua_getfield(L, -1, "traceback");
	EXPECT_EQ(lua_tocfunction(L, -1), traceback);
	lua_settop(L, 0);
	for (const char* name : {"_G", "msgpack", "json", "Ostra"})
	{
		EXPECT_EQ(lua_getglobal(L, name), LUA_TTABLE) << name;
		lua_pop(L, 1);
	}
	EXPECT_EQ(lua_getglobal(L, "package"), LUA_TNIL);
	lua_close(L);
}
}
}
