#pragma once

// The settings that hold a secret (passwords, keys, the server's secrets at
// outside services). This is the server's one list: the console, the status
// documents, the scripts and the administration pages all ask it.
//
// A setting is secret when it is one of the server's own secrets (below),
// when its name holds "password", "secret", "token", "licensekey" or
// "connection_string", as other tools' sanitisers read names, or when it is
// one typing mistake from a server's own secret (what a mistyped line
// meant to set is still that secret). A secret's
// value is never shown: the console prints a set one as asterisks
// (`cmdlist`, a setting's description, `help NAME`, its warnings), `vstr`
// does not run one, and the status documents and queries leave them out,
// also when `sets` marked one ServerInfo. Names compare without regard to
// ASCII case, like every setting name.
//
// Scripts read every setting but the server's own secrets, which give the
// script its default: a resource still reads the secret it is configured
// with (its database's connection string, its own token).

#include "KyExport.h"

#include <string>
#include <string_view>

namespace console
{
KY_EXPORT bool IsSecretSetting(std::string_view name);

// rcon_password, sv_secret, sv_licenseKey, sv_webstoreSecret,
// mumble_adminPass and sv_playerListToken.
KY_EXPORT bool IsServerSecret(std::string_view name);

// The value as the console may print it: a set secret's as "********", and
// so is a value that would give a secret a value when run as commands
// (console/SecretValues.h); an empty one (which tells nothing) and every
// other setting's as it is.
KY_EXPORT std::string ShownSettingValue(std::string_view name, const std::string& value);
}
