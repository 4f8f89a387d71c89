#pragma once

// Resource events: a name, a msgpack array of arguments and a source string,
// triggered at once or queued for the manager's next tick, delivered to the
// resources registered for the name (or "*") or to one target resource, and
// cancellable by their handlers.
//
// Threads: QueueEvent may be called from any thread (the queue and the
// handled-event registry are concurrent containers). Triggering, draining
// the queue and touching the hook lists belong to the thread that ticks the
// manager. The cancel stack is per thread.

#include "ComponentHolder.h"
#include "KyExport.h"
#include "Registry.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <tbb/concurrent_queue.h>
#include <tbb/concurrent_unordered_map.h>

#include <cstddef>
#include <string>

namespace ky
{
class Resource;
class ResourceManager;
class ResourceEventManagerComponent;

class KY_EXPORT ResourceEventComponent : public fwRefCountable, public IAttached<Resource>
{
public:
	ResourceEventComponent();
	~ResourceEventComponent() override;

	void AttachToObject(Resource* resource) override;

	ResourceEventManagerComponent* GetManager() const { return m_managerComponent; }
	Resource* GetResource() const { return m_resource; }

	void QueueEvent(const std::string& eventName, const std::string& eventPayload,
	                const std::string& eventSource = {});

	void HandleTriggerEvent(const std::string& eventName, const std::string& eventPayload,
	                        const std::string& eventSource, bool* eventCanceled);

	// Handlers see every event delivered to this resource and pick out
	// their own; emptied when the resource stops.
	fwEvent<const std::string&, const std::string&, const std::string&, bool*> OnResourceEvent;

private:
	Resource* m_resource = nullptr;
	ResourceEventManagerComponent* m_managerComponent = nullptr;
};

class KY_EXPORT ResourceEventManagerComponent : public fwRefCountable, public IAttached<ResourceManager>
{
public:
	// A tick delivers at most this many queued events; the rest wait for the
	// next tick, so a handler that re-queues on every delivery cannot hold
	// the main loop.
	static constexpr size_t kMaxEventsPerTick = 10000;

	ResourceEventManagerComponent();
	~ResourceEventManagerComponent() override;

	void AttachToObject(ResourceManager* manager) override;

	void AddResourceHandledEvent(const std::string& resourceName, const std::string& eventName);

	// Whether a resource registered for the name (not for "*").
	bool IsEventHandled(const std::string& eventName) const;

	void QueueEvent(const std::string& eventName, const std::string& eventPayload, const std::string& eventSource,
	                ResourceEventComponent* target = nullptr);

	// True when no handler cancelled the event.
	bool TriggerEvent(const std::string& eventName, const std::string& eventPayload,
	                  const std::string& eventSource = {}, ResourceEventComponent* target = nullptr);

	// Cancels the innermost event being triggered on the calling thread.
	void CancelEvent();
	bool WasLastEventCanceled();

	ResourceManager* GetManager() const { return m_manager; }

	fwEvent<const std::string&, const std::string&, const std::string&, bool*> OnEventTriggered;
	fwEvent<const std::string&, const std::string&, const std::string&> OnEventQueued;

private:
	struct QueuedEvent
	{
		std::string eventName;
		std::string eventSource;
		std::string eventPayload;
		// Held, so a resource removed before the next tick leaves no
		// dangling target behind.
		fwRefContainer<ResourceEventComponent> target;
	};

	void Tick();
	void DropQueuedEvents();

	ResourceManager* m_manager = nullptr;
	// Producers: any thread; consumer: the manager's tick thread.
	tbb::concurrent_queue<QueuedEvent> m_eventQueue;
	// Insert and lookup from any thread; never erased while the component lives.
	tbb::concurrent_unordered_multimap<std::string, std::string> m_handledEvents;
	// Set by the tick that hit the per-tick cap, so the warning is printed
	// once per backlog rather than every tick. Tick thread only.
	bool m_warnedBacklog = false;
};
}

DECLARE_INSTANCE_TYPE(ky::ResourceEventComponent)
DECLARE_INSTANCE_TYPE(ky::ResourceEventManagerComponent)
