#pragma once

// Where a runtime's Lua state gets its memory, and what happens when Lua
// has nowhere left to raise an error. Each runtime defines the allocator
// and NewRuntimeState in its dialect folder: the 5.4 runtime's blocks come from mimalloc's global
// functions (its heaps belong to the thread that made them, and a state may
// be closed from another thread than the one that created it), the 5.3
// runtime's from the C heap. Closing the state frees every block it holds.

#include "lua.h"

#include <cstddef>

namespace ky
{
// A lua_Alloc: frees for a new size of 0, allocates for a null block,
// reallocates otherwise; null back to Lua when memory runs out.
void* LuaStateAllocate(void* userData, void* block, size_t oldSize, size_t newSize);

// Writes "PANIC: unprotected error in call to Lua API (%s)\n" to standard
// error; the Lua core then ends the process.
int LuaStatePanic(lua_State* L);

// A new state on that allocator with the panic function (and, in the 5.4
// runtime, the collector in generational mode); null when the state cannot
// be made.
lua_State* NewRuntimeState();
}
