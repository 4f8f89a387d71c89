/*
 * Starts Node.js once for the process and hands out its platform. The first call to
 * EnsureNodeProcess does the work inside a static initializer, using the resource's console to
 * settle monitor mode; later calls ignore their argument and reuse the outcome, even a failed one.
 */
#include "NodeProcess.h"

#include "EnvironmentEntry.h"

#include "Resource.h"
#include "ResourceManager.h"

#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <uv.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ky
{
namespace
{
// The instance's own console first, where its command line's settings go,
// then the process-wide one.
bool RunsInMonitorMode(Resource* resource)
{
	std::vector<ConsoleVariableManager*> consoles;
	ResourceManager* manager = resource ? resource->GetManager() : nullptr;
	if (manager && manager->HasComponent<console::Context>())
	{
		consoles.push_back(manager->GetComponent<console::Context>()->GetVariableManager());
	}
	consoles.push_back(console::GetDefaultContext()->GetVariableManager());
	for (ConsoleVariableManager* variables : consoles)
	{
		// sv_kydkMode has to read "1", whereas CastellanServerMode counts by existing, whatever
		// its value.
		auto devkitMode = variables->FindEntryRaw("sv_kydkMode");
		if ((devkitMode && devkitMode->GetValueString() == "1") || variables->FindEntryRaw("CastellanServerMode"))
		{
			return true;
		}
	}
	return false;
}

std::string ExecutablePath()
{
	char path[1024];
	// uv_exepath takes the buffer size in length and replaces it with the path's length.
	size_t length = sizeof(path);
	if (uv_exepath(path, &length) != 0)
	{
		return "QuovanServer";
	}
	return std::string(path, length);
}
}

node::MultiIsolatePlatform* EnsureNodeProcess(Resource* firstResource)
{
	static node::InitializationResult* initialization = [firstResource] {
		if (RunsInMonitorMode(firstResource))
		{
			setenv("NODE_KEZ_IS_MONITOR_MODE", "1", 1);
		}
		InstallScopeHandlers();
		using namespace node::ProcessInitializationFlags;
		auto started = node::InitializeOncePerProcess(
			{ExecutablePath()}, static_cast<Flags>(kNoStdioInitialization | kNoDefaultSignalHandling |
			                                       kDisableNodeOptionsEnv | kNoPrintHelpOrVersionOutput));
		for (const std::string& error : started->errors())
		{
			console::Printf("nodehost", "Node.js: %s\n", error);
		}
		// Released from its owner on purpose: the platform has to outlive every runtime that uses
		// it.
		return started.release();
	}();
	return initialization->early_return() ? nullptr : initialization->platform();
}
}
