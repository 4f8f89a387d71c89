#include "webstore/CommandText.h"

#include <algorithm>
#include <array>

namespace ky
{
namespace
{
struct Placeholder
{
	std::string_view mark;
	std::optional<std::string> PlaceholderValues::*value;
	// Why there is no value.
	std::string_view missing;
};

constexpr std::array<Placeholder, 3> kPlaceholders = {{
	{"{id}", &PlaceholderValues::id, "the player is not on the server"},
	{"{name}", &PlaceholderValues::name, "the command names no player"},
	{"{identifier}", &PlaceholderValues::identifier, "the command names no player"},
}};

bool CouldAddCommand(std::string_view value)
{
	return std::ranges::any_of(value, [](char c) {
		auto byte = static_cast<unsigned char>(c);
		return c == ';' || c == '"' || c == '\'' || byte < 0x20 || byte == 0x7f;
	});
}
}

std::expected<std::string, std::string> FillPlaceholders(std::string_view text, const PlaceholderValues& values)
{
	std::string filled;
	filled.reserve(text.size());
	size_t pos = 0;
	while (pos < text.size())
	{
		auto placeholder = std::ranges::find_if(
		    kPlaceholders, [&](const Placeholder& p) { return text.substr(pos).starts_with(p.mark); });
		if (placeholder == kPlaceholders.end())
		{
			filled += text[pos++];
			continue;
		}
		const auto& value = values.*(placeholder->value);
		if (!value)
		{
			return std::unexpected(std::string(placeholder->mark) + " has no value: " +
			                       std::string(placeholder->missing));
		}
		if (CouldAddCommand(*value))
		{
			return std::unexpected("the value of " + std::string(placeholder->mark) +
			                       " holds ';', a quote or a line break");
		}
		filled += *value;
		pos += placeholder->mark.size();
	}
	return filled;
}
}
