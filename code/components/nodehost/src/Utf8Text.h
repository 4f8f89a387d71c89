#pragma once

// Whether bytes are text JavaScript can hold unchanged. A JavaScript string
// made from bytes that are not well-formed UTF-8 replaces each bad sequence
// by U+FFFD, so such bytes (a Lua string holding binary data, a file's
// contents) cross as a Buffer instead and keep every byte.

#include <string_view>

namespace ky
{
// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogate
// code points, nothing above U+10FFFF, no cut-off sequence. NUL is text.
bool IsWellFormedUtf8(std::string_view bytes);
}
