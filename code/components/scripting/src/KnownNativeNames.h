#pragma once

// The names scripts call natives by, by identifier: those of the typed
// natives of the natives catalogue, from which JavaScript's globals, .NET's
// API class and typed Lua take theirs (the untyped Lua natives are the server's own). A call of
// a native the server lacks is reported under the name it was made by.

#include <cstdint>
#include <string_view>

namespace ky
{
// The name, or an empty view for an identifier no listed name has. A 32-bit
// identifier given as a negative number names the native of its low bits.
std::string_view KnownNativeName(uint64_t identifier);
}
