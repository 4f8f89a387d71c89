#include "webstore/CommandText.h"

#include <algorithm>
#include <array>
#include <cstdint>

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

enum class ValueFault
{
	None,
	CouldAddCommand,
	NotUtf8,
};

// The code point that starts at `pos`, and its length; nothing when the
// bytes there are not well-formed UTF-8 (overlong forms and surrogates
// included), which a console might read otherwise than this check does.
std::optional<std::pair<char32_t, size_t>> DecodeAt(std::string_view text, size_t pos)
{
	auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
	unsigned char lead = byte(pos);
	if (lead < 0x80)
	{
		return std::pair(char32_t(lead), size_t(1));
	}
	size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
	if (length == 0 || lead > 0xf4 || pos + length > text.size())
	{
		return std::nullopt;
	}
	char32_t point = lead & (0x7f >> length);
	for (size_t i = 1; i < length; ++i)
	{
		if ((byte(pos + i) & 0xc0) != 0x80)
		{
			return std::nullopt;
		}
		point = (point << 6) | (byte(pos + i) & 0x3f);
	}
	constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
	if (point < kShortest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
	{
		return std::nullopt;
	}
	return std::pair(point, length);
}

// A console line ends at any of these, and a terminal may: the C0 and C1
// controls (NUL, CR, LF, NEL among them), DEL, and the Unicode line and
// paragraph separators.
bool BreaksOrControls(char32_t point)
{
	return point < 0x20 || (point >= 0x7f && point <= 0x9f) || point == 0x2028 || point == 0x2029;
}

ValueFault CheckValue(std::string_view value)
{
	for (size_t pos = 0; pos < value.size();)
	{
		auto decoded = DecodeAt(value, pos);
		if (!decoded)
		{
			return ValueFault::NotUtf8;
		}
		auto [point, length] = *decoded;
		if (point == ';' || point == '"' || point == '\'' || BreaksOrControls(point))
		{
			return ValueFault::CouldAddCommand;
		}
		pos += length;
	}
	return ValueFault::None;
}
}

std::expected<std::string, std::string> FillPlaceholders(std::string_view text, const PlaceholderValues& values)
{
	// The console would cut the line there, and the printed line would
	// show another command than the one that runs.
	if (text.find('\0') != std::string_view::npos)
	{
		return std::unexpected(std::string("its text holds a NUL byte"));
	}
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
		switch (CheckValue(*value))
		{
			case ValueFault::None:
				break;
			case ValueFault::CouldAddCommand:
				return std::unexpected("the value of " + std::string(placeholder->mark) +
				                       " holds ';', a quote or a line break");
			case ValueFault::NotUtf8:
				return std::unexpected("the value of " + std::string(placeholder->mark) + " is not UTF-8 text");
		}
		filled += *value;
		pos += placeholder->mark.size();
	}
	return filled;
}
}
