/*
 * Gives a resource manager the server's own answers to the constraints that resources declare. The
 * "server" constraint is a fixed number parsed once from the version text, while the other three
 * are callbacks that look at the current state each time they are asked. A callback returns
 * whether the constraint holds and can write a reason for the refusal.
 */
#include "resources/ServerConstraints.h"

#include "core/GameModeFlags.h"

#include "ResourceManagerConstraintsComponent.h"
#include "ScriptEngine.h"

#include "console/ConsoleVariableManager.h"

#include <fmt/printf.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>

namespace ky
{
namespace
{
// The version the launcher's banner announces.
constexpr std::string_view kServerVersion = "v1.0.0.650";

// An optional '-' and decimal digits from the start; 0 when there are none
// or the number does not fit.
int LeadingNumber(std::string_view text)
{
	int value = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	return error == std::errc() ? value : 0;
}

// The build that sv_enforceGameBuild names, or nothing when the setting
// does not exist (the connection handshake creates it).
std::optional<int> EnforcedGameBuild(console::Context* context)
{
	auto entry = context->GetVariableManager()->FindEntryRaw("sv_enforceGameBuild");
	if (!entry)
	{
		return std::nullopt;
	}
	return LeadingNumber(entry->GetValueString());
}
}

int ServerBuildNumber(std::string_view versionText)
{
	constexpr std::string_view kPrefix = "v1.0.0.";
	return versionText.starts_with(kPrefix) ? LeadingNumber(versionText.substr(kPrefix.size())) : 0;
}

void RegisterServerConstraints(ResourceManager* manager, console::Context* context)
{
	auto constraints = manager->GetComponent<ResourceManagerConstraintsComponent>();
	constraints->SetEnforce(true);
	constraints->SetConstraintInt("server", ServerBuildNumber(kServerVersion));

	constraints->SetConstraintCallback("tandem", [](std::string_view, std::string* reason) {
		if (IsTandem())
		{
			return true;
		}
		*reason = "Tandem needs to be enabled";
		return false;
	});

	// The lambda keeps the raw context pointer, so the context must outlive every call of this
	// callback.
	constraints->SetConstraintCallback("gameBuild", [context](std::string_view detail, std::string* reason) {
		std::optional<int> current = EnforcedGameBuild(context);
		if (!current)
		{
			return false;
		}
		// A detail without leading digits requires build 0. With a detail of "20" and a setting of
		// "10", the check fails and the reason names both numbers.
		int required = LeadingNumber(detail);
		if (*current >= required)
		{
			return true;
		}
		*reason = fmt::sprintf("sv_enforceGameBuild needs to be at least %d (current is %d)", required, *current);
		return false;
	});

	constraints->SetConstraintCallback("native", [](std::string_view detail, std::string* reason) {
		if (detail.size() <= 2 || !detail.starts_with("0x"))
		{
			return false;
		}
		uint64_t hash = 0;
		// from_chars does not accept a "0x" prefix in base 16, so parsing starts after it; the
		// size check above ensures at least one character is left.
		std::from_chars(detail.data() + 2, detail.data() + detail.size(), hash, 16);
		if (ScriptEngine::GetNativeHandler(hash))
		{
			return true;
		}
		*reason = fmt::sprintf("native 0x%X isn't supported", hash);
		return false;
	});
}
}
