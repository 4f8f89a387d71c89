#include "ScriptWarnings.h"

#include "Resource.h"
#include "ScriptRuntimeHandler.h"
#include "console/Console.h"

#include <exception>
#include <string>

namespace ky::scripting
{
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

	console::PrintWarning(fmt::sprintf("script:%s:warning:%s", resourceName, std::string(channel)), "%s", text);
}
}
