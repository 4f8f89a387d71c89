#include "ManifestSandbox.h"

#include "lauxlib.h"
#include "lua.h"

#include <cstdlib>
#include <cstring>

namespace ky::manifest
{
namespace
{
// Instructions between two runs of the count hook while within budget. A
// coroutine that ends before its first run goes uncounted, so the step is
// small: a loop that spawns short coroutines gets at most a few dozen times
// the budget.
constexpr int kHookStep = 100;

Sandbox* SandboxOf(lua_State* L)
{
	// Every coroutine starts with a copy of the main thread's extra space.
	Sandbox* sandbox;
	std::memcpy(&sandbox, lua_getextraspace(L), sizeof(sandbox));
	return sandbox;
}
}

lua_State* Sandbox::NewState()
{
	lua_State* L = lua_newstate(&Sandbox::Allocate, this);
	if (L)
	{
		Sandbox* self = this;
		std::memcpy(lua_getextraspace(L), &self, sizeof(self));
	}
	return L;
}

void* Sandbox::Allocate(void* userData, void* block, size_t oldSize, size_t newSize)
{
	auto* sandbox = static_cast<Sandbox*>(userData);
	// Without a block, oldSize is the kind of object being made, not a size.
	const size_t previous = block ? oldSize : 0;

	if (newSize == 0)
	{
		std::free(block);
		sandbox->m_allocated -= previous;
		return nullptr;
	}
	if (newSize > previous && sandbox->m_allocated - previous + newSize > kMemoryLimit)
	{
		return nullptr;
	}

	void* resized = std::realloc(block, newSize);
	if (resized)
	{
		sandbox->m_allocated = sandbox->m_allocated - previous + newSize;
		// Raised by the count hook once it next runs.
		if (newSize > previous)
		{
			sandbox->m_executed += int64_t((newSize - previous) / kBytesPerInstruction);
		}
	}
	return resized;
}

void Sandbox::CountInstructions(lua_State* L, lua_Debug*)
{
	Sandbox* sandbox = SandboxOf(L);
	sandbox->m_executed += kHookStep;
	if (sandbox->m_executed <= kInstructionLimit)
	{
		return;
	}

	// From now on every instruction of this coroutine raises again, so a
	// manifest that catches the error with pcall cannot keep looping.
	lua_sethook(L, &Sandbox::CountInstructions, LUA_MASKCOUNT, 1);
	luaL_error(L, "the manifest ran for more than %d instructions and was stopped",
	           static_cast<int>(kInstructionLimit));
}

int Sandbox::InstallInstructionBudget(lua_State* L)
{
	lua_sethook(L, &Sandbox::CountInstructions, LUA_MASKCOUNT, kHookStep);
	return 0;
}

int Sandbox::RestrictDebugLibrary(lua_State* L)
{
	lua_getglobal(L, "debug");
	lua_createtable(L, 0, 1);
	lua_getfield(L, -2, "traceback");
	lua_setfield(L, -2, "traceback");
	lua_setglobal(L, "debug");
	lua_pop(L, 1);
	return 0;
}
}
