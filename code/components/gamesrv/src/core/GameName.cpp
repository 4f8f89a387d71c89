#include "core/GameName.h"

#include <array>
#include <strings.h>

namespace ky
{
namespace
{
struct GameNameRow
{
	GameName value;
	std::string_view text;
};

// Text-to-value tries the rows in this order.
constexpr std::array kGameNames{
	GameNameRow{GameName::GTA4, "gta4"},
	GameNameRow{GameName::GTA5, "gta5"},
	GameNameRow{GameName::RDR3, "rdr3"},
};

bool EqualsIgnoringCase(std::string_view left, std::string_view right)
{
	return left.size() == right.size() && strncasecmp(left.data(), right.data(), left.size()) == 0;
}
}

std::string_view GameNameText(GameName value)
{
	for (const GameNameRow& row : kGameNames)
	{
		if (row.value == value)
		{
			return row.text;
		}
	}
	return "unk";
}

std::optional<GameName> ParseGameName(std::string_view text)
{
	for (const GameNameRow& row : kGameNames)
	{
		if (EqualsIgnoringCase(row.text, text))
		{
			return row.value;
		}
	}
	return std::nullopt;
}
}
