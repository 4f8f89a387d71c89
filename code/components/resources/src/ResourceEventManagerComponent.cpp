// The per-manager half of the event model: the queue drained on every
// manager tick, the registry of which resources handle which events, and
// each thread's stack of events being triggered (for cancellation).

#include "ResourceEventComponent.h"

#include "Resource.h"
#include "ResourceManager.h"
#include "Utils.h"
#include "console/Console.h"

#include <vector>

namespace ky
{
namespace
{
// Innermost TriggerEvent of this thread on top; shared by every manager.
thread_local std::vector<bool*> g_cancelStack;
// Outcome of the TriggerEvent that finished last on this thread.
thread_local bool g_lastEventCanceled = false;

// Events with this prefix are seen by OnEventTriggered and by an explicit target, but are not
// spread through the registry.
constexpr std::string_view kNuiPrefix = "__kez_nui:";
}

ResourceEventManagerComponent::ResourceEventManagerComponent() = default;

ResourceEventManagerComponent::~ResourceEventManagerComponent() = default;

void ResourceEventManagerComponent::AttachToObject(ResourceManager* manager)
{
	m_manager = manager;

	manager->OnTick.Connect(
	    [this] {
		    Tick();
		    return true;
	    },
	    0);

	// Events left over from before a reset must not reach the resources loaded after it; dropping
	// them also releases the references they hold on their targets.
	manager->OnAfterReset.Connect(
	    [this] {
		    DropQueuedEvents();
		    return true;
	    },
	    0);
}

void ResourceEventManagerComponent::AddResourceHandledEvent(const std::string& resourceName,
                                                            const std::string& eventName)
{
	// Each pair of event and resource is stored once, since delivery calls a resource for every
	// entry it finds.
	auto [begin, end] = m_handledEvents.equal_range(eventName);
	for (auto it = begin; it != end; ++it)
	{
		if (it->second == resourceName)
		{
			return;
		}
	}
	m_handledEvents.emplace(eventName, resourceName);
}

bool ResourceEventManagerComponent::IsEventHandled(const std::string& eventName) const
{
	// Looks for the exact name only; a "*" registration does not count here.
	return m_handledEvents.count(eventName) > 0;
}

void ResourceEventManagerComponent::QueueEvent(const std::string& eventName, const std::string& eventPayload,
                                               const std::string& eventSource, ResourceEventComponent* target)
{
	// The counted reference keeps a target alive until its event is delivered or dropped. A null
	// target means delivery to every resource that handles the event.
	m_eventQueue.push(QueuedEvent{eventName, eventSource, eventPayload, fwRefContainer<ResourceEventComponent>(target)});

	if (!target)
	{
		OnEventQueued(eventName, eventPayload, eventSource);
	}
}

// Delivers at once on the calling thread and returns false when some receiver cancelled the event.
bool ResourceEventManagerComponent::TriggerEvent(const std::string& eventName, const std::string& eventPayload,
                                                 const std::string& eventSource, ResourceEventComponent* target)
{
	bool canceled = false;
	// The stack holds the address of a local, so it must be popped before this call returns.
	g_cancelStack.push_back(&canceled);

	// Wrapped in a lambda so that every early return still reaches the pop below.
	auto deliver = [&] {
		// A false answer here ends delivery but does not count as cancellation.
		if (!OnEventTriggered(eventName, eventPayload, eventSource, &canceled))
		{
			return;
		}

		if (target)
		{
			target->HandleTriggerEvent(eventName, eventPayload, eventSource, &canceled);
			return;
		}

		if (eventName.starts_with(kNuiPrefix))
		{
			return;
		}

		static const std::string kEveryEvent = "*";
		// Wildcard handlers run before those registered for the event by name.
		for (const std::string* key : {&kEveryEvent, &eventName})
		{
			// The registry's iterators stay valid while handlers register
			// further resources, so delivery walks it in place.
			auto [begin, end] = m_handledEvents.equal_range(*key);
			for (auto it = begin; it != end; ++it)
			{
				const std::string& resourceName = it->second;
				fwRefContainer<Resource> resource = m_manager->GetResource(resourceName, false);
				// A registration can outlast its resource, so a name that no longer resolves is
				// skipped.
				if (!resource)
				{
					continue;
				}
				if (!resource->HasComponent<ResourceEventComponent>())
				{
					trace("no event component for resource %s\n", resourceName);
					continue;
				}
				// The flag is not tested between receivers: after one cancels, the others still
				// get the event.
				resource->GetComponent<ResourceEventComponent>()->HandleTriggerEvent(eventName, eventPayload,
				                                                                      eventSource, &canceled);
			}
		}
	};
	deliver();

	g_cancelStack.pop_back();
	// Set after delivery, so an outer event overwrites what its nested events left here.
	g_lastEventCanceled = canceled;
	return !canceled;
}

void ResourceEventManagerComponent::CancelEvent()
{
	// Marks the innermost event of this thread; outside any TriggerEvent there is nothing to
	// cancel and the call has no effect.
	if (!g_cancelStack.empty())
	{
		*g_cancelStack.back() = true;
	}
}

bool ResourceEventManagerComponent::WasLastEventCanceled()
{
	return g_lastEventCanceled;
}

void ResourceEventManagerComponent::Tick()
{
	size_t delivered = 0;
	QueuedEvent event;
	// The count is tested before popping, so an event is never taken from the queue and then left
	// undelivered. The cap also bounds a handler that queues a new event on each delivery.
	while (delivered < kMaxEventsPerTick && m_eventQueue.try_pop(event))
	{
		TriggerEvent(event.eventName, event.eventPayload, event.eventSource, event.target.GetRef());
		++delivered;
	}

	// Stopping short of the cap means the queue ran dry. Clearing the flag lets the next backlog
	// warn again.
	if (delivered < kMaxEventsPerTick || m_eventQueue.empty())
	{
		m_warnedBacklog = false;
		return;
	}

	// One warning per backlog, however many ticks it lasts.
	if (!m_warnedBacklog)
	{
		m_warnedBacklog = true;
		console::PrintWarning("resources",
		                      "Resource event queue still holds events after delivering %d this tick (the last was "
		                      "%s); the rest wait for the next tick. A handler may be queuing events on every "
		                      "delivery.\n",
		                      static_cast<int>(delivered), event.eventName);
	}
}

void ResourceEventManagerComponent::DropQueuedEvents()
{
	// Popping, unlike clear(), is safe while other threads still queue.
	QueuedEvent event;
	while (m_eventQueue.try_pop(event))
	{
	}
}
}
