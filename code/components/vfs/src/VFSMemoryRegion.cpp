#include "VFSMemoryRegion.h"

#include "VFSManager.h"

#include <fmt/printf.h>

#include <climits>

namespace vfs
{
namespace
{
bool Announce(const void* base, size_t length, bool add)
{
	fwRefContainer<Device> device = vfs::GetDevice("memory:");
	MemoryRegionData data{base, length, add};
	return device && device->ExtensionCtl(MemoryRegionCtl, &data, sizeof(data));
}
}

MemoryRegion::MemoryRegion(const void* base, size_t length) : m_base(base), m_length(length)
{
	if (length <= static_cast<size_t>(INT32_MAX) && Announce(base, length, true))
	{
		m_path = fmt::sprintf("memory:$%p,%d", base, static_cast<int32_t>(length));
	}
}

MemoryRegion::~MemoryRegion()
{
	if (!m_path.empty())
	{
		Announce(m_base, m_length, false);
	}
}
}
