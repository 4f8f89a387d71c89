#pragma once

#include "KyExport.h"

#include <string_view>
#include <vector>

namespace ky
{
// The message names a timed-out peer's summary names its packets by: every
// name of the game channel the server recognises by its type.
KY_EXPORT std::vector<std::string_view> KnownMessageNames();
}
