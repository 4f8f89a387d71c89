#pragma once

// The limits a manifest runs under. A manifest is a resource author's code,
// run on the thread that loads resources, so its state gets a bounded heap,
// a bounded number of virtual-machine instructions (counted over every
// coroutine of the state, with the bytes it allocates counted as
// instructions too: one instruction may copy megabytes, and a loop of such
// copies stays within the count for minutes) and, once the vocabulary is
// set up, a debug library that holds only `traceback`: no `sethook` to lift
// the count, no `getupvalue` or `getlocal` to find a `load` the vocabulary
// kept.
//
// One sandbox belongs to one load and is used only on the thread running it.

#include <cstddef>
#include <cstdint>

struct lua_State;
struct lua_Debug;

namespace ky::manifest
{
class Sandbox
{
public:
	static constexpr size_t kMemoryLimit = 64 * 1024 * 1024;
	static constexpr int64_t kInstructionLimit = 10'000'000;
	// Fewer than the machine copies in the time of one instruction: a
	// manifest needs a few kilobytes, and the bound is one of time.
	static constexpr size_t kBytesPerInstruction = 4;

	// A state whose allocations and instructions count against this sandbox;
	// null when the state cannot be made. The sandbox must outlive it.
	lua_State* NewState();

	// Protected-call entry points (lua_CFunction form, no arguments).
	static int InstallInstructionBudget(lua_State* L);
	static int RestrictDebugLibrary(lua_State* L);

private:
	static void* Allocate(void* userData, void* block, size_t oldSize, size_t newSize);
	static void CountInstructions(lua_State* L, lua_Debug* record);

	size_t m_allocated = 0;
	int64_t m_executed = 0;
};
}
