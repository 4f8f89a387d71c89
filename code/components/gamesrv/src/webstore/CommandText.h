#pragma once

// A webstore command's text with its player placeholders filled: {id}
// becomes the player's net id, {name} the name and {identifier} the
// identifier. The text is the store's own and may hold several commands;
// a filled-in value must not add one, so a value holding ';', a quote or
// a line break (any C0 or C1 control character, DEL, U+2028 or U+2029)
// refuses the command, as do a value that is not UTF-8, a placeholder
// without a value and a text holding a NUL byte. Other braces stay as
// they are.

#include "KyExport.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ky
{
struct PlaceholderValues
{
	std::optional<std::string> id;
	std::optional<std::string> name;
	std::optional<std::string> identifier;
};

// The filled text, or why the command is refused.
KY_EXPORT std::expected<std::string, std::string> FillPlaceholders(std::string_view text,
                                                                   const PlaceholderValues& values);
}
