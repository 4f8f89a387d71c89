#pragma once

#include <cstdint>
#include <optional>

namespace ky
{
// The value of one hexadecimal digit of either case; nothing for any other
// character, so a caller decides whether that ends a number or refuses it.
constexpr std::optional<uint8_t> HexDigitValue(char ch)
{
	if (ch >= '0' && ch <= '9')
	{
		return static_cast<uint8_t>(ch - '0');
	}
	if (ch >= 'a' && ch <= 'f')
	{
		return static_cast<uint8_t>(ch - 'a' + 10);
	}
	if (ch >= 'A' && ch <= 'F')
	{
		return static_cast<uint8_t>(ch - 'A' + 10);
	}
	return std::nullopt;
}
}
