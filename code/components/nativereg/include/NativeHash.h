#pragma once

// The 64-bit key under which natives are registered and called: the
// one-at-a-time hash of the name with ASCII upper case folded to lower, every
// byte added as a signed 8-bit value, zero-extended. Scripts and runtimes
// carry these values, so they must come out bit for bit; the signed widening
// is what sets this apart from the component-name hash for bytes >= 0x80.

#include <cstdint>
#include <string_view>

namespace ky
{
// The one-at-a-time hash over every byte of 'text', each added as a signed
// 8-bit value, with ASCII upper case folded to lower unless 'exact'. The Lua
// dialect's hash literals and 'joaat' use it too, so a script's hash of a
// name is the registry's.
constexpr uint32_t HashNativeBytes(std::string_view text, bool exact = false)
{
	uint32_t hash = 0;
	for (char ch : text)
	{
		if (!exact && ch >= 'A' && ch <= 'Z')
		{
			ch = static_cast<char>(ch + 0x20);
		}
		hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ch)));
		hash += hash << 10;
		hash ^= hash >> 6;
	}
	hash += hash << 3;
	hash ^= hash >> 11;
	hash += hash << 15;
	return hash;
}

constexpr uint64_t HashNativeName(std::string_view name)
{
	// The name is a C string to its users: it ends at the first NUL.
	return HashNativeBytes(name.substr(0, name.find('\0')));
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
