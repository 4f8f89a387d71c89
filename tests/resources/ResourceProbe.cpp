// A test component that makes the server's resource activity visible: it
// prints every start and stop of a resource, counts the resource manager's
// ticks and adds the command `probe_mark <text>`, whose line tells the test
// that the commands before it have run.

#include "InitFunction.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ServerInstanceBase.h"

#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"

#include <atomic>
#include <memory>
#include <string>

namespace
{
// Incremented on svMain, read by probe_mark on svMain.
std::atomic<int> g_ticks{0};
std::unique_ptr<ConsoleCommand> g_markCommand;

InitFunction g_probe([] {
	ky::Resource::OnInitializeInstance.Connect([](ky::Resource* resource) {
		resource->OnStart.Connect(
		    [resource] {
			    console::Printf("resourceprobe", "probe started %s\n", resource->GetName());
			    return true;
		    },
		    100000);
		resource->OnStop.Connect(
		    [resource] {
			    console::Printf("resourceprobe", "probe stopped %s\n", resource->GetName());
			    return true;
		    },
		    100000);
		return true;
	});

	ky::ResourceManager::OnInitializeInstance.Connect([](ky::ResourceManager* manager) {
		manager->OnTick.Connect([] {
			++g_ticks;
			return true;
		});
		return true;
	});

	ky::ServerInstanceBase::OnServerCreate.Connect([](ky::ServerInstanceBase* instance) {
		auto context = instance->GetComponent<console::Context>();
		g_markCommand = std::make_unique<ConsoleCommand>(context, "probe_mark", [](const std::string& text) {
			console::Printf("resourceprobe", "probe mark %s ticks=%d\n", text, g_ticks.load());
		});
		instance->OnConfigurationDone.Connect([] { console::Printf("resourceprobe", "configured done\n"); });
		return true;
	});
});
}
