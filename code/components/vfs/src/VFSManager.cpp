// The manager's base behaviour and the free functions. Instance<>::Get keeps
// the manager it finds for the rest of the process; a missing manager is the
// fatal "instance != nullptr" assertion, since vfslocal always registers one.

#include "VFSManager.h"

namespace vfs
{
fwRefContainer<Stream> Manager::OpenRead(const std::string& path)
{
	fwRefContainer<Device> device = GetDevice(path);
	if (!device)
	{
		return {};
	}
	Device::THandle handle = device->Open(path, true);
	if (handle == Device::InvalidHandle)
	{
		return {};
	}
	return MakeRef<Stream>(device, handle);
}

fwRefContainer<Device> Manager::GetNativeDevice(void*)
{
	return {};
}

fwRefContainer<Device> GetDevice(const std::string& path)
{
	return Instance<Manager>::Get()->GetDevice(path);
}

fwRefContainer<Device> GetNativeDevice(void* nativeDevice)
{
	return Instance<Manager>::Get()->GetNativeDevice(nativeDevice);
}

void Mount(fwRefContainer<Device> device, const std::string& prefix)
{
	Instance<Manager>::Get()->Mount(std::move(device), prefix);
}

void Unmount(const std::string& prefix)
{
	Instance<Manager>::Get()->Unmount(prefix);
}

fwRefContainer<Stream> OpenRead(const std::string& path)
{
	return Instance<Manager>::Get()->OpenRead(path);
}
}
