// The executable's entry: loads the component runtime's components and
// initialises them in load order.

#include "ComponentLoader.h"
#include "crash/CrashCapture.h"
#include "Utils.h"
#include "console/Console.h"

#include <iostream>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
	if (crash::SetupCrashCapture(argc, argv))
	{
		return 0;
	}

	auto* loader = ComponentLoader::GetInstance();
	CoreSetExceptionOverride(crash::CrashExceptionFilter);
	loader->Initialize();

	loader->ForAllComponents([argc, argv](const fwRefContainer<ComponentData>& component) {
		for (const auto& instance : component->GetInstances())
		{
			instance->SetCommandLine(argc, argv);
			instance->Initialize();
		}
	});

	console::Printf("server", "QuovanServer started with %d components. Type quit to stop.\n",
	                static_cast<int>(loader->GetKnownComponents().size()));

	std::string line;
	while (std::getline(std::cin, line))
	{
		if (line == "quit")
		{
			break;
		}
	}
	// Components are never torn down: loop threads may still run, so the
	// process ends without running destructors.
	CoreFlushConsoleForExit();
	_exit(0);
}
