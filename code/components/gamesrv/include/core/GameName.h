#pragma once

// The game a server instance serves: the value type of the `gamename`
// setting, shared with the entity-state libraries. Its text forms are the
// table below; any other stored value prints as "unk".

#include "KyExport.h"

#include "console/ConsoleArgumentType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ky
{
enum class GameName : int32_t
{
	GTA4 = 0,
	GTA5 = 1,
	RDR3 = 2,
};

KY_EXPORT std::string_view GameNameText(GameName value);

// Case-insensitive against the three names; nothing for any other text.
KY_EXPORT std::optional<GameName> ParseGameName(std::string_view text);
}

template<>
struct ConsoleArgumentType<ky::GameName>
{
	static std::string Unparse(const ky::GameName& input) { return std::string(ky::GameNameText(input)); }

	static bool Parse(const std::string& input, ky::GameName* out)
	{
		auto value = ky::ParseGameName(input);
		if (!value)
		{
			return false;
		}
		*out = *value;
		return true;
	}
};
