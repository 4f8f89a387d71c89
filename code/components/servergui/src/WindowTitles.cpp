/*
 * Looks settings up by name as text and formats the window and console titles from them. A missing
 * variable is nullopt, distinct from one set to empty text.
 */
#include "WindowTitles.h"

#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <fmt/printf.h>

namespace ky
{
std::optional<std::string> FindSetting(console::Context* context, const std::string& name)
{
	if (auto entry = context->GetVariableManager()->FindEntryRaw(name))
	{
		return entry->GetValueString();
	}
	return std::nullopt;
}

// Looks one parent up and no further. An empty `gamename` in the context still counts as found and
// hides the parent's.
std::string GameNameOf(console::Context* context)
{
	if (auto own = FindSetting(context, "gamename"))
	{
		return *own;
	}
	if (console::Context* parent = context->GetParent())
	{
		if (auto inherited = FindSetting(parent, "gamename"))
		{
			return *inherited;
		}
	}
	return "unknown";
}

std::string MakeWindowTitle(const std::string& gameName, const std::string& hostName)
{
	return fmt::sprintf("Quovan Server (QuovanServer/%s) - %s", gameName, hostName);
}

std::string MakeTextConsoleTitle(const std::string& gameName, bool castellan, const std::string& hostName)
{
	return fmt::sprintf("Quovan Server (QuovanServer/%s%s) - %s", gameName, castellan ? "/Castellan" : "", hostName);
}

bool IsCastellanServer()
{
	// Tests that the entry exists, not its value, so a variable set to false also counts.
	return static_cast<bool>(console::GetDefaultContext()->GetVariableManager()->FindEntryRaw("CastellanServerMode"));
}
}
