// The per-resource half of the event model: the resource's handler list and
// the lifecycle events raised from its start and stop hooks.

#include "ResourceEventComponent.h"

#include "InitFunction.h"
#include "LifecyclePayload.h"
#include "Resource.h"
#include "ResourceManager.h"

#include <fmt/printf.h>

#include <limits>

namespace ky
{
ResourceEventComponent::ResourceEventComponent() = default;

ResourceEventComponent::~ResourceEventComponent() = default;

void ResourceEventComponent::AttachToObject(Resource* resource)
{
	m_resource = resource;
	// The manager must already hold its event component, because every hook below goes through
	// this pointer.
	m_managerComponent = resource->GetManager()->GetComponent<ResourceEventManagerComponent>().GetRef();

	// The lifecycle events carry the resource's name, from an empty source,
	// to every resource that handles them.
	resource->OnBeforeStart.Connect(
	    [this] { return m_managerComponent->TriggerEvent("onResourceStarting", PackLifecyclePayload(m_resource->GetName())); },
	    -10000);

	// Queued rather than triggered: handlers get this event when the manager's tick drains the
	// queue, not inside the start itself. The format yields "onServerResourceStart".
	resource->OnStart.Connect(
	    [this] {
		    m_managerComponent->QueueEvent(fmt::sprintf("on%sResourceStart", "Server"),
		                                   PackLifecyclePayload(m_resource->GetName()), {});
		    return true;
	    },
	    0);

	resource->OnStart.Connect(
	    [this] {
		    // The result is dropped, so cancelling this event does not fail the start. Cancelling
		    // onResourceStarting does, since its result becomes the answer of the OnBeforeStart
		    // hook.
		    m_managerComponent->TriggerEvent("onResourceStart", PackLifecyclePayload(m_resource->GetName()));
		    return true;
	    },
	    99999);

	// The stop counterpart, also delivered by a later drain of the queue, to handlers of whichever
	// resources are still registered then.
	resource->OnStop.Connect(
	    [this] {
		    m_managerComponent->QueueEvent(fmt::sprintf("on%sResourceStop", "Server"),
		                                   PackLifecyclePayload(m_resource->GetName()), {});
		    return true;
	    },
	    0);

	// A stopped resource keeps its registrations but loses its handlers
	// until its runtimes connect again.
	resource->OnStop.Connect(
	    [this] {
		    OnResourceEvent.Reset();
		    return true;
	    },
	    std::numeric_limits<int32_t>::max());

	resource->OnStop.Connect(
	    [this] {
		    // Cancellation is ignored here too: a handler cannot veto the stop.
		    m_managerComponent->TriggerEvent("onResourceStop", PackLifecyclePayload(m_resource->GetName()));
		    return true;
	    },
	    -99999);
}

void ResourceEventComponent::QueueEvent(const std::string& eventName, const std::string& eventPayload,
                                        const std::string& eventSource)
{
	// Passing this as the target limits delivery to this one resource and keeps OnEventQueued from
	// being raised.
	m_managerComponent->QueueEvent(eventName, eventPayload, eventSource, this);
}

void ResourceEventComponent::HandleTriggerEvent(const std::string& eventName, const std::string& eventPayload,
                                                const std::string& eventSource, bool* eventCanceled)
{
	// eventCanceled points at the flag of the running TriggerEvent, which all receivers of that
	// event share.
	OnResourceEvent(eventName, eventPayload, eventSource, eventCanceled);
}

namespace
{
// Hooks both creation events, so each new manager and resource gets its half of the event model.
// The manager's half has to come first, as AttachToObject above fetches it.
InitFunction attachEventComponents([] {
	ResourceManager::OnInitializeInstance.Connect(
	    [](ResourceManager* manager) {
		    manager->SetComponent(fwRefContainer<ResourceEventManagerComponent>(new ResourceEventManagerComponent()));
		    return true;
	    },
	    0);

	Resource::OnInitializeInstance.Connect(
	    [](Resource* resource) {
		    resource->SetComponent(fwRefContainer<ResourceEventComponent>(new ResourceEventComponent()));
		    return true;
	    },
	    0);
});
}
}
