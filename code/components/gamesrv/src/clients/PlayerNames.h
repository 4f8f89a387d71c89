#pragma once

// A player's name reaches line-based texts that others read: server
// browsers split the getstatus answer at line feeds, and each player line
// quotes the name. Control characters (C0, DEL and, in UTF-8, C1) are
// refused when a player is admitted; a player line still takes the name
// through StatusLineName, so that no name can add a line or a field there.

#include <string>
#include <string_view>

namespace ky
{
// The length of the control character at the start of the text, in bytes:
// 0 when it does not start with one.
constexpr size_t ControlCharacterLength(std::string_view text)
{
	if (text.empty())
	{
		return 0;
	}
	auto first = static_cast<unsigned char>(text[0]);
	if (first < 0x20 || first == 0x7F)
	{
		return 1;
	}
	// U+0080 to U+009F: C2 80 to C2 9F.
	if (first == 0xC2 && text.size() > 1)
	{
		auto second = static_cast<unsigned char>(text[1]);
		return second >= 0x80 && second <= 0x9F ? 2 : 0;
	}
	return 0;
}

constexpr bool HasControlCharacters(std::string_view name)
{
	for (size_t i = 0; i < name.size(); ++i)
	{
		if (ControlCharacterLength(name.substr(i)) != 0)
		{
			return true;
		}
	}
	return false;
}

// The name as a player line shows it: each control character becomes '?',
// each double quote a single one.
inline std::string StatusLineName(std::string_view name)
{
	std::string shown;
	shown.reserve(name.size());
	while (!name.empty())
	{
		size_t control = ControlCharacterLength(name);
		if (control != 0)
		{
			shown += '?';
			name.remove_prefix(control);
			continue;
		}
		shown += name[0] == '"' ? '\'' : name[0];
		name.remove_prefix(1);
	}
	return shown;
}
}
