#include "VFSPackfileDevice.h"

#include "PackfileTree.h"

#include <utility>

namespace vfs
{
PackfileDevice::~PackfileDevice()
{
	AttachParent({}, InvalidHandle, 0);
}

void PackfileDevice::AttachParent(fwRefContainer<Device> device, THandle handle, uint64_t base)
{
	if (m_parentDevice && m_parentHandle != InvalidHandle)
	{
		m_parentDevice->CloseBulk(m_parentHandle);
	}
	m_parentDevice = std::move(device);
	m_parentHandle = handle;
	m_parentBase = base;
}

// Before an archive is open there is nothing to read.
size_t PackfileDevice::ReadBulk(THandle, uint64_t offset, void* buffer, size_t length)
{
	if (!m_parentDevice)
	{
		return InvalidSize;
	}
	return m_parentDevice->ReadBulk(m_parentHandle, m_parentBase + offset, buffer, length);
}

// Bulk handles are entry indices and hold nothing.
bool PackfileDevice::CloseBulk(THandle)
{
	return true;
}

void PackfileDevice::SetPathPrefix(const std::string& prefix)
{
	m_pathPrefix = TrimTrailingSlashes(prefix);
}
}
