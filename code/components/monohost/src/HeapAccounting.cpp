#include "HeapAccounting.h"

#include "DomainCounters.h"
#include "MonoComponentHostShared.h"

#include "ProfilerComponent.h"
#include "ResourceManager.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/mono-gc.h>

#include <atomic>
#include <mutex>

namespace ky::mono
{
namespace
{
// Written only by heap walks, under the host lock held exclusively.
DomainCounters g_counters;

// Set by queries, cleared by walks; a plain flag, so a query that races a
// walk may wait for one more collection.
std::atomic<bool> g_usageRequested{false};

bool g_trackingEnabled = true;

// Taken at the first stop or restart event that finds one and held for the
// rest of the process; only the collecting thread touches it.
fwRefContainer<ProfilerComponent> g_profiler;

constexpr const char* kMajorScope = ".NET Major GC";
constexpr const char* kMinorScope = ".NET Minor GC";

int CountObject(MonoObject* object, MonoClass*, uintptr_t size, uintptr_t, MonoObject**, uintptr_t*, void*)
{
	g_counters.Add(static_cast<int32_t>(mono_domain_get_id(mono_object_get_domain(object))), size);
	return 0;
}

ProfilerComponent* FindProfiler()
{
	if (!g_profiler.GetRef())
	{
		ResourceManager* manager = nullptr;
		try
		{
			manager = ResourceManager::GetCurrent(true);
		}
		catch (const std::exception&)
		{
			return nullptr;
		}
		if (!manager)
		{
			return nullptr;
		}
		g_profiler = manager->GetComponent<ProfilerComponent>();
	}
	return g_profiler.GetRef();
}

void WalkHeap()
{
	// A reader that the stopped world holds would keep this walk waiting
	// for ever; the request stays for the next collection instead.
	std::unique_lock lock(HostLock(), std::try_to_lock);
	if (!lock.owns_lock())
	{
		return;
	}
	g_counters.Clear();
	mono_gc_walk_heap(0, &CountObject, nullptr);
	g_usageRequested = false;
}
}

bool& MemoryTrackingSwitch()
{
	return g_trackingEnabled;
}

void OnGcEvent(MonoProfiler*, MonoProfilerGCEvent event, uint32_t generation, mono_bool)
{
	switch (event)
	{
		case MONO_GC_EVENT_PRE_STOP_WORLD:
		case MONO_GC_EVENT_POST_START_WORLD:
			if (ProfilerComponent* profiler = FindProfiler(); profiler && profiler->IsRecording())
			{
				if (event == MONO_GC_EVENT_PRE_STOP_WORLD)
				{
					profiler->EnterScope(generation == 1 ? kMajorScope : kMinorScope, 0);
				}
				else
				{
					profiler->ExitScope(0);
				}
			}
			break;
		case MONO_GC_EVENT_PRE_START_WORLD:
			if (g_usageRequested && g_trackingEnabled)
			{
				WalkHeap();
			}
			break;
		default:
			break;
	}
}

uint64_t QueryDomainUsage(int32_t domainId)
{
	g_usageRequested = true;
	std::shared_lock lock(HostLock());
	return g_counters.Get(domainId);
}
}
