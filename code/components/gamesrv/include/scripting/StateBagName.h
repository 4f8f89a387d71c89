#pragma once

// A player's or an entity's state bag is named by its kind and number
// ("player:5", "entity:260"); natives turn such a name back into the
// player or entity.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ky
{
// The number of a bag name of the kind, in decimal digits alone; nothing for
// any other name.
inline std::optional<uint32_t> StateBagNumber(std::string_view name, std::string_view kind)
{
	if (name.size() <= kind.size() || !name.starts_with(kind) || name[kind.size()] != ':')
	{
		return std::nullopt;
	}
	std::string_view digits = name.substr(kind.size() + 1);
	uint32_t number = 0;
	auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
	if (error != std::errc() || end != digits.data() + digits.size())
	{
		return std::nullopt;
	}
	return number;
}
}
