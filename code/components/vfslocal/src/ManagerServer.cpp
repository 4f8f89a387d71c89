#include "VFSManagerServer.h"

#include "VFSLocalDevice.h"
#include "VFSMemoryDevice.h"

#include "Error.h"

#include <strings.h>

namespace vfs
{
namespace
{
// The process's one memory device, made on first use and never freed:
// regions may be withdrawn at exit while other libraries still hold it.
Device* GetMemoryDevice()
{
	static Device* device = [] {
		auto* created = new MemoryDevice();
		created->AddRef();
		return created;
	}();
	return device;
}

bool IsMemoryPath(const std::string& path)
{
	return path.size() >= 7 && strncasecmp(path.c_str(), "memory:", 7) == 0;
}
}

ManagerServer::ManagerServer() : m_fallbackDevice(new LocalDevice())
{
}

fwRefContainer<Device> ManagerServer::GetDevice(const std::string& path)
{
	if (IsMemoryPath(path))
	{
		return fwRefContainer<Device>(GetMemoryDevice());
	}

	std::lock_guard lock(m_mountLock);
	for (const auto& [prefix, devices] : m_mounts)
	{
		if (path.compare(0, prefix.size(), prefix) != 0)
		{
			continue;
		}

		// The longest matching prefix decides; a single device serves every
		// path under it, several are asked in mount order.
		if (devices.size() == 1)
		{
			return devices.front();
		}
		for (const auto& device : devices)
		{
			Device::THandle handle = device->Open(path, true);
			if (handle != Device::InvalidHandle)
			{
				device->Close(handle);
				return device;
			}
		}
		return {};
	}
	return m_fallbackDevice;
}

void ManagerServer::Mount(fwRefContainer<Device> device, const std::string& prefix)
{
	device->SetPathPrefix(prefix);

	std::lock_guard lock(m_mountLock);
	m_mounts[prefix].push_back(std::move(device));
}

void ManagerServer::Unmount(const std::string& prefix)
{
	std::lock_guard lock(m_mountLock);
	m_mounts.erase(prefix);
}

fwRefContainer<Device> ManagerServer::GetNativeDevice(void*)
{
	KY_ASSERT(false);
	return {};
}
}
