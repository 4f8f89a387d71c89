#pragma once

// The 64-bit key under which natives are registered and called: the name
// hash with ASCII upper case folded to lower, zero-extended. Scripts and
// runtimes carry these values, so they must come out bit for bit; the Lua
// dialects' hash literals and 'joaat' are the same hash read as signed.

#include "NameHash.h"

#include <cstdint>
#include <string_view>

namespace ky
{
constexpr uint64_t HashNativeName(std::string_view name)
{
	// The name is a C string to its users: it ends at the first NUL.
	return HashName(name.substr(0, name.find('\0')), NameCase::FoldAscii);
}

// The native a script names by a hash value. Scripts write hashes as signed
// 32-bit numbers (the Lua dialects' backtick literal is one, and so is a
// JavaScript `| 0`), and widening such a number keeps its sign: a value
// whose upper 33 bits are all set is a 32-bit hash with bit 31 set, and
// names the native registered under its low 32 bits. Every other value is
// taken as it is, so a hash registered with a non-zero upper half stays
// reachable by its exact value.
constexpr uint64_t NativeHashFromScript(uint64_t value)
{
	return (value >> 31) == 0x1FFFFFFFFull ? (value & 0xFFFFFFFFull) : value;
}
}
