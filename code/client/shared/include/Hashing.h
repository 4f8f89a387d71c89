#pragma once

// Fatal-error call sites carry FNV-1a of their format string; the name hash
// of messages, components and natives is HashName in NameHash.h.

#include <cstdint>
#include <string_view>

constexpr char ToLowerAscii(char ch)
{
	return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

constexpr uint32_t HashFnv1a(std::string_view text)
{
	uint32_t hash = 0x811C9DC5u;
	for (char ch : text)
	{
		hash ^= static_cast<uint8_t>(ch);
		hash *= 0x01000193u;
	}
	return hash;
}

static_assert(HashFnv1a("Exceeded buffer length in va()!") == 0x81DA82D8u);
static_assert(HashFnv1a("Assertion failure: %s\nFile: %s, Line: %d") == 0x95AC4FDAu);
