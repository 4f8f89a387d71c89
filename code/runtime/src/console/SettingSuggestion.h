#pragma once

// The declared setting a mistyped name most likely meant: `set sv_maxClient
// 10` would otherwise make a new setting that nothing reads, in silence.

#include "NameDistance.h"

#include <optional>
#include <string>
#include <string_view>

class ConsoleVariableManager;

namespace console::internal
{
// The declared setting of the manager's context, or of a context above it,
// closest to the name within two edits (one for a name under 8 letters);
// none when the name itself is declared there or nothing is that close.
std::optional<std::string> SuggestSetting(ConsoleVariableManager* manager, const std::string& name);
}
