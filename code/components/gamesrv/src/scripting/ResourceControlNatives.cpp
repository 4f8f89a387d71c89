// START_RESOURCE and STOP_RESOURCE: a script starts or stops a resource as
// the console's `start` and `stop` do, and learns whether it is now started
// (stopped). A resource that stops itself stops once the script's current
// call has returned, on the next main frame, since its runtime cannot be
// torn down while it runs. SCHEDULE_RESOURCE_TICK asks for a tick of a
// resource's runtimes at the next frame, which every started resource gets.

#include "scripting/CallingResource.h"
#include "core/GameServer.h"
#include "core/CallbackList.h"
#include "resources/ResourceCommands.h"
#include "ResourceManager.h"
#include "ScriptEngine.h"
#include "ScriptWarnings.h"

#include "InitFunction.h"
#include "Resource.h"

namespace ky
{
namespace
{
fwRefContainer<Resource> Named(const char* native, const ScriptContext& context)
{
	const char* name = context.GetArgument<const char*>(0);
	ResourceManager* manager = ResourceManager::GetCurrent(true);
	fwRefContainer<Resource> resource = name && manager ? manager->GetResource(name, false) : nullptr;
	if (!resource)
	{
		scripting::WarningOncef(native, "resources",
		                        "%s was given a name that is no resource's; nothing happened (this warning is shown "
		                        "once per resource).",
		                        native);
	}
	return resource;
}

void StartResource(ScriptContext& context)
{
	fwRefContainer<Resource> resource = Named("START_RESOURCE", context);
	if (resource)
	{
		ResourceCommands::StartFound(resource.GetRef());
	}
	context.SetResult(resource && resource->GetState() == ResourceState::Started);
}

void StopResource(ScriptContext& context)
{
	fwRefContainer<Resource> resource = Named("STOP_RESOURCE", context);
	if (!resource)
	{
		context.SetResult(false);
		return;
	}
	GameServer* server = CallingGameServer();
	if (resource.GetRef() == CallingResource() && server)
	{
		server->GetCallbackList(LoopId::Main).Add([resource] { ResourceCommands::StopFound(resource.GetRef()); });
		context.SetResult(true);
		return;
	}
	context.SetResult(ResourceCommands::StopFound(resource.GetRef()));
}

void ScheduleResourceTick(ScriptContext& context)
{
	Named("SCHEDULE_RESOURCE_TICK", context);
}

InitFunction g_resourceControlNatives([] {
	ScriptEngine::RegisterNativeHandler("START_RESOURCE", &StartResource);
	ScriptEngine::RegisterNativeHandler("STOP_RESOURCE", &StopResource);
	ScriptEngine::RegisterNativeHandler("SCHEDULE_RESOURCE_TICK", &ScheduleResourceTick);
});
}
}
