#pragma once

// The server's mount table. Paths beginning with "memory:" (any case) go to
// the memory device; every other path goes to the devices mounted under the
// longest matching prefix, and to the local device when no prefix matches.
// The vfslocal library registers one as Instance<vfs::Manager> when it is
// initialised; tests without the component loader may register their own.

#include "VFSManager.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vfs
{
class KY_EXPORT ManagerServer : public Manager
{
public:
	ManagerServer();

	fwRefContainer<Device> GetDevice(const std::string& path) override;
	void Mount(fwRefContainer<Device> device, const std::string& prefix) override;
	void Unmount(const std::string& prefix) override;

	// The server has no native devices: a call is a programming error.
	fwRefContainer<Device> GetNativeDevice(void* nativeDevice) override;

private:
	// Longer prefixes first, so the first match while walking is the longest;
	// equal lengths by unsigned bytes.
	struct LongestFirst
	{
		bool operator()(const std::string& left, const std::string& right) const
		{
			return left.size() != right.size() ? left.size() > right.size() : left < right;
		}
	};

	// Guards m_mounts from any thread. Recursive: GetDevice holds it while a
	// candidate device's Open runs, and that Open may ask the manager again.
	std::recursive_mutex m_mountLock;
	std::map<std::string, std::vector<fwRefContainer<Device>>, LongestFirst> m_mounts;

	fwRefContainer<Device> m_fallbackDevice;
};
}
