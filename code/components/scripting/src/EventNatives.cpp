// The natives through which scripts take part in resource events: trigger
// one now, cancel the one being delivered, ask whether the last one was
// cancelled, declare that the calling resource handles an event name, and
// declare a name as one that players may send it.
// The cancel state is the event manager component's, per thread.

#include "CurrentResource.h"
#include "InitFunction.h"
#include "Resource.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "ResourceScriptingComponent.h"
#include "ScriptEngine.h"
#include "ScriptRuntimeHandler.h"

namespace ky
{
namespace
{
// Each native binds, on its first call, the event component of the manager
// current on the calling thread, and keeps it. A first call without a
// current manager throws; the binding is tried again on the next call.
template<int Native>
ResourceEventManagerComponent* EventManagerBinding()
{
	static fwRefContainer<ResourceEventManagerComponent> binding =
		ResourceManager::GetCurrent(false)->GetComponent<ResourceEventManagerComponent>();
	return binding.GetRef();
}

enum BoundNative
{
	kTriggerEvent,
	kCancelEvent,
	kWasEventCanceled,
};

void TriggerEventInternal(ScriptContext& context)
{
	auto* events = EventManagerBinding<kTriggerEvent>();
	context.CheckArgument<const char*>(1);
	std::string eventPayload(context.GetBytes(1, context.GetArgument<uint32_t>(2)));
	std::string eventName = context.CheckArgument<const char*>(0);
	context.SetResult(events->TriggerEvent(eventName, eventPayload, "", nullptr));
}

void CancelEvent(ScriptContext&)
{
	EventManagerBinding<kCancelEvent>()->CancelEvent();
}

void WasEventCanceled(ScriptContext& context)
{
	context.SetResult(EventManagerBinding<kWasEventCanceled>()->WasLastEventCanceled());
}

void RegisterResourceAsEventHandler(ScriptContext& context)
{
	// Outside any script there is no resource to register.
	Resource* resource = scripting::CurrentResource();
	if (!resource || !resource->GetManager())
	{
		return;
	}

	std::string eventName = context.CheckArgument<const char*>(0);
	resource->GetComponent<ResourceScriptingComponent>()->AddHandledEvent(eventName);
	resource->GetManager()->GetComponent<ResourceEventManagerComponent>()->AddResourceHandledEvent(resource->GetName(),
	                                                                                               eventName);
}

void RegisterNetEvent(ScriptContext& context)
{
	Resource* resource = scripting::CurrentResource();
	const char* eventName = context.GetArgument<const char*>(0);
	if (resource && eventName)
	{
		resource->GetComponent<ResourceScriptingComponent>()->AddNetEvent(eventName);
	}
}
}

static InitFunction initFunction([] {
	ScriptEngine::RegisterNativeHandler("TRIGGER_EVENT_INTERNAL", &TriggerEventInternal);
	ScriptEngine::RegisterNativeHandler("CANCEL_EVENT", &CancelEvent);
	ScriptEngine::RegisterNativeHandler("WAS_EVENT_CANCELED", &WasEventCanceled);
	ScriptEngine::RegisterNativeHandler("REGISTER_RESOURCE_AS_EVENT_HANDLER", &RegisterResourceAsEventHandler);
	ScriptEngine::RegisterNativeHandler("REGISTER_NET_EVENT", &RegisterNetEvent);
});
}
