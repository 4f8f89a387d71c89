// Where the profiler's records come from: every resource manager gets a
// ProfilerComponent whose first and last tick hooks frame each manager tick,
// and every resource gets hooks around its own tick and around each event
// delivered to it. The hooks hold a reference to the profiler; the resource
// they are attached to owns them, so they keep it by pointer.

#include "ProfilerComponent.h"

#include "Resource.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "console/Console.h"

#include <climits>

namespace ky
{
namespace
{
constexpr int kFirst = INT_MIN;
constexpr int kLast = INT_MAX;
constexpr int kEventEnter = -10000001;
constexpr int kEventExit = 10000001;

void AttachToManager(ResourceManager* manager)
{
	fwRefContainer<ProfilerComponent> profiler(new ProfilerComponent());
	manager->SetComponent(profiler);
	manager->OnTick.Connect(
	    [profiler] {
		    profiler->BeginTick(0);
		    return true;
	    },
	    kFirst);
	manager->OnTick.Connect(
	    [profiler] {
		    profiler->EndTick(0);
		    if (profiler->IsScriptStopping())
		    {
			    profiler->StopRecording();
			    console::Printf("cmd", "Stopped the recording\n");
		    }
		    return true;
	    },
	    kLast);
}

void AttachToResource(Resource* resource)
{
	ResourceManager* manager = resource->GetManager();
	if (!manager || !manager->HasComponent<ProfilerComponent>())
	{
		return;
	}
	fwRefContainer<ProfilerComponent> profiler = manager->GetComponent<ProfilerComponent>();
	std::string name = resource->GetName();
	resource->OnBeforeTick.Connect(
	    [profiler, name, resource] {
		    profiler->EnterResource(name, "tick");
		    profiler->SetupScriptConnection(resource);
		    return true;
	    },
	    kFirst);
	resource->OnAfterTick.Connect(
	    [profiler] {
		    profiler->ExitResource();
		    return true;
	    },
	    kLast);
	// The event component empties its hook list at every stop, so each
	// start connects them again.
	resource->OnStart.Connect(
	    [profiler, name, resource] {
		    auto events = resource->GetComponent<ResourceEventComponent>();
		    events->OnResourceEvent.Connect(
		        [profiler, name, resource](const std::string& eventName, const std::string&, const std::string&,
		                                   bool*) {
			        profiler->EnterResource(name, "event:" + eventName);
			        profiler->SetupScriptConnection(resource);
			        return true;
		        },
		        kEventEnter);
		    events->OnResourceEvent.Connect(
		        [profiler](const std::string&, const std::string&, const std::string&, bool*) {
			        profiler->ExitResource();
			        return true;
		        },
		        kEventExit);
		    return true;
	    },
	    0);
}
}

void ConnectProfilerHooks()
{
	ResourceManager::OnInitializeInstance.Connect(
	    [](ResourceManager* manager) {
		    AttachToManager(manager);
		    return true;
	    },
	    0);
	Resource::OnInitializeInstance.Connect(
	    [](Resource* resource) {
		    AttachToResource(resource);
		    return true;
	    },
	    0);
}
}
