#pragma once

// The form bodies game clients send: key=value pairs joined by "&", with
// percent escapes and "+" for a blank. Used by the /client endpoint and by
// the game channel's connect packet.

#include "KyExport.h"

#include <map>
#include <string>
#include <string_view>

namespace ky
{
using PostMap = std::map<std::string, std::string>;

// False on an escape that cannot be read; `out` then holds what was decoded
// up to it.
KY_EXPORT bool UrlDecode(std::string_view in, std::string& out, bool plusAsSpace);

// Pairs with an empty value are left out; a later duplicate wins. A key runs
// to the next "=", so it may hold "&".
KY_EXPORT PostMap ParsePostString(std::string_view body);
}
