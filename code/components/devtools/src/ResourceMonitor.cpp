/*
 * Forwards the public monitor calls to the implementation object, which in turn writes its owner's
 * m_tickTimes and reads m_shouldGetMemory.
 */
#include "ResourceMonitor.h"

#include "ResourceMonitorImpl.h"

namespace ky
{
fwEvent<const std::string&> ResourceMonitor::OnWarning;
fwEvent<> ResourceMonitor::OnWarningGone;

ResourceMonitor::ResourceMonitor() : m_impl(std::make_unique<ResourceMonitorImpl>(this)) {}

ResourceMonitor::~ResourceMonitor()
{
	// Disconnects the handlers while m_tickTimes, which they write, still exists.
	m_impl.reset();
}

ResourceMonitor::ResourceMonitor(ResourceMonitor&& other) noexcept
    : m_shouldGetMemory(other.m_shouldGetMemory), m_tickTimes(std::move(other.m_tickTimes)), m_impl(std::move(other.m_impl))
{
}

ResourceMonitor& ResourceMonitor::operator=(ResourceMonitor&& other) noexcept
{
	m_impl.reset();
	m_impl = std::move(other.m_impl);
	m_tickTimes = std::move(other.m_tickTimes);
	m_shouldGetMemory = other.m_shouldGetMemory;
	return *this;
}

ResourceMonitorImpl* ResourceMonitor::GetImpl()
{
	// The static cast holds because the constructor fills m_impl with a ResourceMonitorImpl.
	return static_cast<ResourceMonitorImpl*>(m_impl.get());
}

const std::vector<ResourceData>& ResourceMonitor::GetResourceDatas()
{
	return GetImpl()->GetResourceDatas();
}

double ResourceMonitor::GetAvgScriptMs()
{
	return GetImpl()->GetAvgScriptMs();
}

double ResourceMonitor::GetAvgFrameMs()
{
	return GetImpl()->GetAvgFrameMs();
}
}
