#pragma once

// A typed native's identifier follows from its Lua name: the name split
// into words, joined with "_" and upper-cased (AddBlipForCoord becomes
// ADD_BLIP_FOR_COORD), then the name hash of that text. Both run at compile
// time.
//
// Words start at a capital after a lower-case letter or a digit; a run of
// capitals followed by a lower-case letter ends before its last capital
// (IsPedAPlayer: IS_PED_A_PLAYER); a run of digits is a word of its own
// (GetPlayerWeaponDefenseModifier2: ..._MODIFIER_2).

#include "NameHash.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace ky::typed_natives
{
constexpr bool IsUpper(char c)
{
	return c >= 'A' && c <= 'Z';
}

constexpr bool IsLower(char c)
{
	return c >= 'a' && c <= 'z';
}

constexpr bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

// Whether a new word starts at position i (> 0) of the name.
constexpr bool StartsWord(std::string_view name, size_t i)
{
	char previous = name[i - 1];
	char current = name[i];
	char next = i + 1 < name.size() ? name[i + 1] : '\0';
	if (IsDigit(current) != IsDigit(previous))
	{
		return true;
	}
	if (!IsUpper(current))
	{
		return false;
	}
	return IsLower(previous) || IsDigit(previous) || (IsUpper(previous) && IsLower(next));
}

// The upper snake-case form of a Lua name, written into `out` (which must
// hold twice the name's length); returns the form's length.
constexpr size_t UpperSnakeCase(std::string_view name, char* out)
{
	size_t length = 0;
	for (size_t i = 0; i < name.size(); ++i)
	{
		if (i > 0 && StartsWord(name, i))
		{
			out[length++] = '_';
		}
		out[length++] = IsLower(name[i]) ? static_cast<char>(name[i] - 0x20) : name[i];
	}
	return length;
}

constexpr size_t kLongestLuaName = 64;

// The identifier of a native whose registered name is the upper snake-case
// form of its Lua name (at most kLongestLuaName bytes).
constexpr uint32_t IdentifierFromLuaName(std::string_view name)
{
	char text[2 * kLongestLuaName] = {};
	if (name.size() > kLongestLuaName)
	{
		throw std::length_error("a Lua name too long for its identifier");
	}
	return HashName(std::string_view(text, UpperSnakeCase(name, text)), NameCase::FoldAscii);
}
}
