#pragma once

// The name hash of the whole system: the 32-bit one-at-a-time hash. Game
// message types hash their name as written; component interface names,
// natives, resource names, connection tokens and console channels fold ASCII
// upper case to lower first. The game's clients, the native tables, the
// console tag channel and the Lua dialects' hash literals all compute it with
// every byte widened as a signed 8-bit value, so a byte of 0x80 or more adds
// 0xFFFFFF80 to 0xFFFFFFFF. Names of plain ASCII hash alike either way; for
// any other name only the signed widening gives the value the peers know.

#include <cstdint>
#include <string_view>

namespace ky
{
enum class NameCase
{
	// Every byte as it stands: game message types, the console window's hue.
	AsWritten,
	// "A" to "Z" become "a" to "z"; no other byte changes.
	FoldAscii,
};

constexpr uint32_t HashName(std::string_view name, NameCase nameCase)
{
	uint32_t hash = 0;
	for (char ch : name)
	{
		if (nameCase == NameCase::FoldAscii && ch >= 'A' && ch <= 'Z')
		{
			ch = static_cast<char>(ch - 'A' + 'a');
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
}
