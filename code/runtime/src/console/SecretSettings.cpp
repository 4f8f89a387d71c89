#include "console/SecretSettings.h"

#include "console/IgnoreCase.h"

#include <algorithm>
#include <array>

namespace console
{
namespace
{
constexpr std::array<std::string_view, 4> kSecretSettings = {
	"rcon_password",
	"sv_secret",
	"sv_licenseKey",
	"sv_webstoreSecret",
};

constexpr std::string_view kMask = "********";
}

bool IsSecretSetting(std::string_view name)
{
	return std::ranges::any_of(kSecretSettings,
	                           [name](std::string_view secret) { return EqualsIgnoreCase(name, secret); });
}

std::string ShownSettingValue(std::string_view name, const std::string& value)
{
	return !value.empty() && IsSecretSetting(name) ? std::string(kMask) : value;
}
}
