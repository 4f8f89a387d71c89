// A test component that reports what the server instance holds at its
// creation event and after the full configuration pass: the root folder and
// the variables named in QUOVAN_PROBE_VARIABLES (comma-separated), each as
// seen by the instance's own context and by the default context.

#include "InitFunction.h"
#include "ServerInstanceBase.h"

#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
std::string ValueIn(console::Context* context, const std::string& name)
{
	auto entry = context->GetVariableManager()->FindEntryRaw(name);
	return entry ? "\"" + entry->GetValueString() + "\"" : "-";
}

void Report(const char* stage, ky::ServerInstanceBase* instance)
{
	const char* names = std::getenv("QUOVAN_PROBE_VARIABLES");
	std::stringstream list(names ? names : "");
	auto context = instance->GetComponent<console::Context>();
	for (std::string name; std::getline(list, name, ',');)
	{
		console::Printf("bootprobe", "%s %s instance=%s default=%s\n", stage, name, ValueIn(context.GetRef(), name),
		                ValueIn(console::GetDefaultContext(), name));
	}
	console::Printf("bootprobe", "%s done\n", stage);
}

InitFunction g_probe([] {
	ky::ServerInstanceBase::OnServerCreate.Connect([](ky::ServerInstanceBase* instance) {
		console::Printf("bootprobe", "root %s\n", instance->GetRootPath());
		Report("create", instance);
		instance->OnConfigurationDone.Connect([instance] { Report("configured", instance); });
		instance->OnQuitRequested.Connect([](const std::string& reason) {
			console::Printf("bootprobe", "quit requested: %s\n", reason);
		});
		return true;
	});
});
}
