#pragma once

// Per-resource script time, memory and slow-resource warnings, measured
// through the enter and leave hooks the script host raises around every
// script activation and through the resource manager's tick hooks.
//
// The handlers hold this object's address: a monitor never moves once
// built. It is created on the thread that ticks the manager (or while the
// manager does not tick); GetResourceDatas may then run on one other thread.

#include "KyExport.h"
#include "TickMetrics.h"
#include "fwEvent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ky
{
class Resource;
class ResourceMonitorImpl;

class KY_EXPORT ResourceMonitorImplBase
{
public:
	virtual ~ResourceMonitorImplBase() = default;
};

// name, CPU ms, time share, memory bytes, streaming bytes, exclusive
// history, CPU ms inclusive, inclusive history.
using ResourceData = std::tuple<std::string, double, double, int64_t, int64_t,
                                std::shared_ptr<const TickMetrics<64, 200>>, double,
                                std::shared_ptr<const TickMetrics<64, 200>>>;

class KY_EXPORT ResourceMonitor
{
public:
	ResourceMonitor();
	~ResourceMonitor();
	ResourceMonitor(const ResourceMonitor&) = delete;
	ResourceMonitor& operator=(const ResourceMonitor&) = delete;
	ResourceMonitor(ResourceMonitor&& other) noexcept;
	ResourceMonitor& operator=(ResourceMonitor&& other) noexcept;

	// Rebuilt on every call; valid until the next call.
	virtual const std::vector<ResourceData>& GetResourceDatas();
	virtual double GetAvgScriptMs();
	virtual double GetAvgFrameMs();

	void SetShouldGetMemory(bool value) { m_shouldGetMemory = value; }

	// The whole warning text, once per tick while a resource is slow.
	static fwEvent<const std::string&> OnWarning;
	// Once per tick while no resource is slow.
	static fwEvent<> OnWarningGone;

private:
	friend class ResourceMonitorImpl;
	ResourceMonitorImpl* GetImpl();

	bool m_shouldGetMemory = false;
	// Inclusive and exclusive microseconds of the running tick, per resource;
	// tick thread only.
	std::unordered_map<Resource*, std::pair<int64_t, int64_t>> m_tickTimes;
	std::unique_ptr<ResourceMonitorImplBase> m_impl;
};
}
