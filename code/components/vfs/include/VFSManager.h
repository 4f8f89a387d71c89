#pragma once

// The process-wide mount table and the free functions every component uses
// to reach it. The manager itself is made and registered by the vfslocal
// library; the free functions look it up in the instance registry on first
// use and keep it for the life of the process.

#include "VFSDevice.h"
#include "VFSStream.h"

#include "Registry.h"

#include <string>

namespace vfs
{
class KY_EXPORT Manager : public fwRefCountable
{
public:
	// The device that serves the path, opened read-only; empty when no device
	// serves it or the device cannot open it.
	virtual fwRefContainer<Stream> OpenRead(const std::string& path);

	virtual fwRefContainer<Device> GetDevice(const std::string& path) = 0;
	virtual void Mount(fwRefContainer<Device> device, const std::string& prefix) = 0;
	virtual void Unmount(const std::string& prefix) = 0;
	virtual fwRefContainer<Device> GetNativeDevice(void* nativeDevice);
};

KY_EXPORT fwRefContainer<Device> GetDevice(const std::string& path);
KY_EXPORT fwRefContainer<Device> GetNativeDevice(void* nativeDevice);
KY_EXPORT void Mount(fwRefContainer<Device> device, const std::string& prefix);
KY_EXPORT void Unmount(const std::string& prefix);
KY_EXPORT fwRefContainer<Stream> OpenRead(const std::string& path);
}

DECLARE_INSTANCE_TYPE(vfs::Manager)
