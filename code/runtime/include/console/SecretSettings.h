#pragma once

// The settings that hold a secret (passwords, keys, the server's secrets at
// outside services). Their values never leave the server: the console shows
// a set one as asterisks (`cmdlist`, a setting's description, `help NAME`),
// scripts read their default instead, and the status documents and queries
// leave them out, also when `sets` marked one ServerInfo. Names compare
// without regard to ASCII case, like every setting name.

#include "KyExport.h"

#include <string>
#include <string_view>

namespace console
{
KY_EXPORT bool IsSecretSetting(std::string_view name);

// The value as the console may print it: a set secret's as "********", an
// empty one (which tells nothing) and every other setting's as it is.
KY_EXPORT std::string ShownSettingValue(std::string_view name, const std::string& value);
}
