#include "ScriptWarnings.h"

#include "CurrentResource.h"
#include "console/Console.h"

#include <exception>
#include <mutex>
#include <set>
#include <string>

namespace ky::scripting
{
namespace
{
std::string CurrentResourceName()
{
	Resource* resource = CurrentResource();
	return resource ? resource->GetName() : std::string("#unknown");
}

// The (resource, key) pairs already warned of; natives run on several
// threads, so the set has its own lock. It grows by the keys the server's
// code names, not by anything a script or a player chooses.
class WarnedKeys
{
public:
	bool First(std::string key)
	{
		std::lock_guard lock(m_mutex);
		return m_keys.insert(std::move(key)).second;
	}

private:
	std::mutex m_mutex;
	std::set<std::string> m_keys;
};
}

void WarningOncefv(std::string_view key, std::string_view channel, std::string_view format,
                   fmt::printf_args arguments)
{
	static WarnedKeys warned;
	if (warned.First(CurrentResourceName() + '\0' + std::string(key)))
	{
		Warningfv(channel, format, arguments);
	}
}

void Warningfv(std::string_view channel, std::string_view format, fmt::printf_args arguments)
{
	std::string text;
	try
	{
		text = fmt::vsprintf(format, arguments);
	}
	catch (const std::exception&)
	{
		return;
	}

	std::string resourceName = "#unknown";
	if (IScriptRuntime* runtime = PeekCurrentRuntime())
	{
		OMPtr<IScriptWarningRuntime> warnings;
		if (OMPtr<IScriptRuntime>(runtime).As(&warnings) >= 0 && warnings)
		{
			std::string channelText(channel);
			if (warnings->EmitWarning(channelText.data(), text.data()) >= 0)
			{
				return;
			}
		}
		if (auto* resource = static_cast<Resource*>(runtime->GetParentObject()))
		{
			resourceName = resource->GetName();
		}
	}

	// A runtime ends its warning's line itself; the console needs the line end.
	if (!text.ends_with('\n'))
	{
		text += '\n';
	}
	console::PrintWarning(fmt::sprintf("script:%s:warning:%s", resourceName, std::string(channel)), "%s", text);
}
}
