#pragma once

// Name hashes. Message types use the one-at-a-time hash of the name as
// written; component interface names, native names and channel colours fold
// ASCII upper case to lower first. Fatal-error call sites carry FNV-1a of
// their format string.

#include <cstdint>
#include <string_view>

constexpr uint32_t HashString(std::string_view text)
{
	uint32_t hash = 0;
	for (char ch : text)
	{
		hash += static_cast<uint8_t>(ch);
		hash += hash << 10;
		hash ^= hash >> 6;
	}
	hash += hash << 3;
	hash ^= hash >> 11;
	hash += hash << 15;
	return hash;
}

constexpr char ToLowerAscii(char ch)
{
	return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

constexpr uint32_t HashRageString(std::string_view text)
{
	uint32_t hash = 0;
	for (char ch : text)
	{
		hash += static_cast<uint8_t>(ToLowerAscii(ch));
		hash += hash << 10;
		hash ^= hash >> 6;
	}
	hash += hash << 3;
	hash ^= hash >> 11;
	hash += hash << 15;
	return hash;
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
