// Hooking, activation accounting and the per-tick passes of the monitor.
//
// Exclusive time of a resource runs from its outermost enter until the next
// enter of any resource, and again from each leave that makes it the top of
// the active stack; inclusive time runs from its outermost enter to the
// matching leave. Totals of finished activations gather in the owner's
// tickTimes and are pushed into the histories at the tick's end.

#include "ResourceMonitorImpl.h"

#include "MonitorClock.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceMemory.h"

#include <climits>
#include <cstdio>

namespace ky
{
namespace
{
constexpr int kFirst = INT_MIN;
constexpr int kLast = INT_MAX;
constexpr int kEnterOrder = -99999999;
constexpr int kLeaveOrder = 99999999;
constexpr int64_t kSlowMicros = 6000;
constexpr int64_t kMemorySampleMicros = 500000;
}

ResourceMonitorImpl::ResourceMonitorImpl(ResourceMonitor* owner) : owner(owner)
{
	manager = ResourceManager::GetCurrent(true);
	if (manager)
	{
		managerHooks.push_back(HookConnection::Connect(manager->OnTick, [this] { OnTickEnd(); return true; }, kLast));
	}
	managerHooks.push_back(HookConnection::Connect(
	    Resource::OnInitializeInstance, [this](Resource* resource) { HookResource(resource); return true; }, 0));
	if (!manager)
	{
		return;
	}
	manager->ForAllResources([this](const fwRefContainer<Resource>& resource) { HookResource(resource.GetRef()); });
	managerHooks.push_back(HookConnection::Connect(manager->OnTick, [this] { OnTickStart(); return true; }, kFirst));
	managerHooks.push_back(HookConnection::Connect(manager->OnTick, [this] { OnTickDuration(); return true; }, kLast));
	managerHooks.push_back(HookConnection::Connect(manager->OnTick, [this] { ScanForWarnings(); return true; }, 0));
}

ResourceMonitorImpl::~ResourceMonitorImpl() = default;

ResourceTiming& ResourceMonitorImpl::TimingOf(Resource* resource)
{
	auto found = timings.find(resource);
	if (found != timings.end())
	{
		return *found->second;
	}
	return *timings.emplace(resource, std::make_unique<ResourceTiming>()).first->second;
}

std::shared_ptr<ResourceMetrics> ResourceMonitorImpl::RecordOf(Resource* resource)
{
	std::lock_guard lock(mutex);
	auto found = metrics.find(resource);
	return found == metrics.end() ? nullptr : found->second;
}

void ResourceMonitorImpl::HookResource(Resource* resource)
{
	// Records stay until the monitor goes, so the handlers can hold R's.
	ResourceTiming* timing = &TimingOf(resource);

	auto gone = std::make_shared<bool>(false);
	destroyHooks[resource].push_back(HookConnection::Connect(
	    resource->OnRemove, [this, resource, gone] { OnResourceDestroy(resource, gone); return true; }, 0, gone));

	auto& hooks = resourceHooks[resource];
	hooks.push_back(HookConnection::Connect(resource->OnStart, [this, resource] { OnResourceStart(resource); return true; }, 0));
	if (resource->GetState() == ResourceState::Started)
	{
		OnResourceStart(resource);
	}
	hooks.push_back(HookConnection::Connect(
	    resource->OnEnterRuntime, [this, resource, timing] { OnEnter(resource, *timing); return true; }, kEnterOrder));
	hooks.push_back(HookConnection::Connect(
	    resource->OnLeaveRuntime, [this, resource, timing] { OnLeave(resource, *timing); return true; }, kLeaveOrder));
	hooks.push_back(HookConnection::Connect(resource->OnStop, [this, resource] { ClearRecord(resource); return true; }, 0));
}

void ResourceMonitorImpl::OnResourceStart(Resource* resource)
{
	auto record = std::make_shared<ResourceMetrics>();
	record->ticks = std::make_shared<TickMetrics<64, 200>>(tickNumber);
	record->ticksInclusive = std::make_shared<TickMetrics<64, 200>>(tickNumber);
	std::lock_guard lock(mutex);
	metrics[resource] = std::move(record);
}

void ResourceMonitorImpl::ClearRecord(Resource* resource)
{
	std::lock_guard lock(mutex);
	auto found = metrics.find(resource);
	if (found != metrics.end())
	{
		found->second.reset();
	}
}

void ResourceMonitorImpl::OnResourceDestroy(Resource* resource, const std::shared_ptr<bool>& gone)
{
	ClearRecord(resource);
	resourceHooks.erase(resource);
	*gone = true;
}

void ResourceMonitorImpl::OnEnter(Resource* resource, ResourceTiming& timing)
{
	int64_t now = monitor_clock::Now();
	if (!activeStack.empty())
	{
		ResourceTiming& outer = TimingOf(activeStack.back());
		if (outer.exclusiveStart != 0)
		{
			outer.exclusive += now - outer.exclusiveStart;
			outer.exclusiveStart = 0;
		}
	}
	activeStack.push_back(resource);

	if (timing.depth.fetch_add(1) == 0)
	{
		timing.exclusiveStart = now;
		timing.inclusiveStart = now;
		timing.inclusive = 0;
		timing.exclusive = 0;
	}
}

void ResourceMonitorImpl::OnLeave(Resource* resource, ResourceTiming& timing)
{
	// A leave whose enter came before this monitor existed has nothing to
	// close; counting it would drive the depth below zero for good.
	if (timing.depth.load() == 0)
	{
		return;
	}

	int64_t now = monitor_clock::Now();
	if (!activeStack.empty())
	{
		activeStack.pop_back();
		if (!activeStack.empty())
		{
			ResourceTiming& outer = TimingOf(activeStack.back());
			if (outer.exclusiveStart == 0)
			{
				outer.exclusiveStart = now;
			}
		}
	}

	if (timing.depth.fetch_sub(1) != 1)
	{
		return;
	}
	if (timing.inclusiveStart != 0)
	{
		if (timing.exclusiveStart != 0)
		{
			timing.exclusive += now - timing.exclusiveStart;
		}
		timing.inclusive += now - timing.inclusiveStart;
		timing.exclusiveStart = 0;
		timing.inclusiveStart = 0;
	}
	auto& totals = owner->m_tickTimes[resource];
	totals.first += timing.inclusive;
	totals.second += timing.exclusive;
}

void ResourceMonitorImpl::OnTickStart()
{
	++*tickNumber;
	tickStart = monitor_clock::Now();
}

void ResourceMonitorImpl::OnTickEnd()
{
	int64_t now = monitor_clock::Now();
	manager->ForAllResources([&](const fwRefContainer<Resource>& resource) {
		auto record = RecordOf(resource.GetRef());
		if (!record)
		{
			return;
		}
		auto totals = owner->m_tickTimes.find(resource.GetRef());
		bool ran = totals != owner->m_tickTimes.end();
		record->ticks->Push(ran ? totals->second.second : 0);
		record->ticksInclusive->Push(ran ? totals->second.first : 0);
		// A resource's scripts change its memory only while they run, so a
		// sample is taken again only after a tick it ran in; the first one
		// is taken whether it ran or not, or a resource that only answers
		// now and then (or never) would have no figure at all.
		bool sampled = record->lastMemorySample != 0;
		if (owner->m_shouldGetMemory && (ran || !sampled) && now - record->lastMemorySample > kMemorySampleMicros)
		{
			record->memoryBytes = QueryScriptMemory(resource.GetRef());
			record->lastMemorySample = now;
		}
	});
	owner->m_tickTimes.clear();
}

void ResourceMonitorImpl::OnTickDuration()
{
	managerTickTimes.Push(monitor_clock::Now() - tickStart);
}

void ResourceMonitorImpl::ScanForWarnings()
{
	std::vector<std::pair<Resource*, std::shared_ptr<ResourceMetrics>>> records;
	{
		std::lock_guard lock(mutex);
		for (const auto& [resource, record] : metrics)
		{
			if (record)
			{
				records.emplace_back(resource, record);
			}
		}
	}

	std::string text;
	for (const auto& [resource, record] : records)
	{
		int64_t average = record->ticks->GetAverage();
		if (average <= kSlowMicros)
		{
			continue;
		}
		double ms = average * 0.001;
		float fps = static_cast<float>(ms * 0.06);
		char line[512];
		std::snprintf(line, sizeof(line), "%s is taking %.2f ms (or -%.1f FPS @ 60 Hz)\n", resource->GetName().c_str(), ms,
		              static_cast<double>(fps));
		text += line;
	}

	if (text.empty())
	{
		ResourceMonitor::OnWarningGone();
	}
	else
	{
		ResourceMonitor::OnWarning(text);
	}
}

const std::vector<ResourceData>& ResourceMonitorImpl::GetResourceDatas()
{
	resourceDatas.clear();
	avgScriptMs = managerTickTimes.GetAverage() * 0.001;
	avgFrameMs = frameTimes.GetAverage() * 0.001;
	double perTickMs = avgScriptMs == 0.0 ? 0.0 : 1.0 / avgScriptMs;

	std::vector<fwRefContainer<Resource>> resources;
	if (auto* current = ResourceManager::GetCurrent(true))
	{
		current->ForAllResources([&](const fwRefContainer<Resource>& resource) { resources.push_back(resource); });
	}
	// Fewer than two resources give no table at all.
	if (resources.size() < 2)
	{
		return resourceDatas;
	}
	for (const auto& resource : resources)
	{
		auto record = RecordOf(resource.GetRef());
		if (!record)
		{
			continue;
		}
		double cpu = record->ticks->GetAverage() * 0.001;
		double inclusive = record->ticksInclusive->GetAverage() * 0.001;
		int64_t memory = record->memoryBytes == 0 ? -1 : record->memoryBytes;
		resourceDatas.emplace_back(resource->GetName(), cpu, cpu * perTickMs, memory, int64_t{-1}, record->ticks, inclusive,
		                           record->ticksInclusive);
	}
	return resourceDatas;
}
}
