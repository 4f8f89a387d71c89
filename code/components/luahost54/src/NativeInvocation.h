#pragma once

// Lua's door to the server's natives: `Ostra.InvokeNative` packs Lua values
// into a native call context, lets the script host run the native and turns
// what the native left in the context back into Lua values. Sentinels passed
// among the arguments ask for pointer values (cells the native writes
// through) or choose how the native's own result is read.

#include "lua.h"

#include <cstdint>

namespace ky
{
enum NativeSentinel : int
{
	kSentinelPointerInt = 0,
	kSentinelPointerFloat = 1,
	kSentinelPointerVector = 2,
	kSentinelReturnResultAnyway = 3,
	kSentinelResultInteger = 4,
	kSentinelResultLong = 5,
	kSentinelResultFloat = 6,
	kSentinelResultString = 7,
	kSentinelResultVector = 8,
	kSentinelResultObject = 9,
	kSentinelAwait = 10,
	kSentinelCount = 11,
};

// The process-wide address of a sentinel, the same for every runtime.
const void* NativeSentinelAddress(NativeSentinel sentinel);
void PushNativeSentinel(lua_State* L, NativeSentinel sentinel);
}
