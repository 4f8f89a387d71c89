#pragma once

// What the natives catalogue (catalogue.txt) says about the results the Lua
// natives file reads: a script may ask for a native's result as text or as
// an object only when the native hands one out. Read as a pointer, any other result would let a script point the
// server at memory of its choosing.

#include <cstdint>

namespace ky
{
bool NativeReturnsText(uint64_t nativeHash);
bool NativeReturnsObject(uint64_t nativeHash);
}
