#include "console/SecretSettings.h"

#include "NameDistance.h"

#include "console/IgnoreCase.h"
#include "console/SecretValues.h"

#include <algorithm>
#include <array>

namespace console
{
namespace
{
constexpr std::array<std::string_view, 6> kServerSecrets = {
	"rcon_password", "sv_secret", "sv_licenseKey", "sv_webstoreSecret", "mumble_adminPass", "sv_playerListToken",
};

// Words that make a name secret wherever they stand in it.
constexpr std::array<std::string_view, 5> kSecretWords = {
	"password", "secret", "token", "licensekey", "connection_string",
};

constexpr std::string_view kMask = "********";

bool HoldsIgnoreCase(std::string_view text, std::string_view word)
{
	for (size_t start = 0; start + word.size() <= text.size(); ++start)
	{
		if (EqualsIgnoreCase(text.substr(start, word.size()), word))
		{
			return true;
		}
	}
	return false;
}

// `set rcon_pasword hunter2` makes a new setting, which the console warns
// of; the value it holds is still the password the line meant to set.
bool IsMistypedServerSecret(std::string_view name)
{
	return std::ranges::any_of(kServerSecrets, [name](std::string_view secret) {
		return name.size() + 1 >= secret.size() && name.size() <= secret.size() + 1 &&
		       internal::NameDistance(name, secret) == 1;
	});
}
}

bool IsServerSecret(std::string_view name)
{
	return std::ranges::any_of(kServerSecrets, [name](std::string_view secret) { return EqualsIgnoreCase(name, secret); });
}

bool IsSecretSetting(std::string_view name)
{
	return IsServerSecret(name) ||
	       std::ranges::any_of(kSecretWords, [name](std::string_view word) { return HoldsIgnoreCase(name, word); }) ||
	       IsMistypedServerSecret(name);
}

std::string ShownSettingValue(std::string_view name, const std::string& value)
{
	return !value.empty() && (IsSecretSetting(name) || GivesASecretAValue(value)) ? std::string(kMask) : value;
}
}
