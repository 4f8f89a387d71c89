/*
 * Sets up the crash hooks and the component loader, then joins the arguments into one quoted line
 * that decides the rest: print a text and return, or load a mode component and run its instance.
 */
#include "Server.h"

#include "CommandLine.h"
#include "ComponentLoader.h"
#include "ProductText.h"
#include "ServerMain.h"
#include "Utils.h"
#include "crash/CrashCapture.h"

#include <fmt/printf.h>

void Start(int argc, char** argv)
{
	ComponentLoader* loader = ComponentLoader::GetInstance();
	CoreSetExceptionOverride(crash::CrashExceptionFilter);
	CoreSetLiveDumpWriter(crash::RequestLiveDump);
	CoreSetDumpPolicySink(crash::SendDumpPolicy);
	loader->Initialize();

	const std::string commandLine = JoinArguments(argc, argv);

	// Tested first, so a line asking for both version and help prints only the version.
	if (WantsVersion(commandLine))
	{
		fmt::printf("%s", VersionText());
		return;
	}
	if (WantsHelp(commandLine))
	{
		fmt::printf("%s", UsageText(argv[0]));
		return;
	}

	auto mode = loader->LoadComponent(ChooseModeComponent(commandLine));

	loader->ForAllComponents([argc, argv](const fwRefContainer<ComponentData>& component) {
		for (const auto& instance : component->GetInstances())
		{
			// Each instance has the arguments before its Initialize runs.
			instance->SetCommandLine(argc, argv);
			instance->Initialize();
		}
	});

	// Tested only after the loop, so the components that did load are initialised even when the
	// mode is missing.
	if (!mode)
	{
		// Names the main component whatever mode was chosen: it is the one an
		// operator is expected to have.
		trace("Could not obtain ostra:server:main component, which is required for the server to start.\n");
		return;
	}

	if (auto instance = mode->CreateInstance(commandLine))
	{
		Instance<ServerMain>::Get()->Run(instance);
	}
}
