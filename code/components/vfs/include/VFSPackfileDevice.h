#pragma once

// What the packfile devices share: the archive is a file on another device,
// held through one bulk handle until the next archive is opened or the
// device goes, and bulk reads go straight to that handle. The mount prefix
// is kept without trailing slashes.

#include "VFSDevice.h"

#include <cstdint>
#include <string>

namespace vfs
{
class KY_EXPORT PackfileDevice : public Device
{
public:
	~PackfileDevice() override;

	size_t ReadBulk(THandle handle, uint64_t offset, void* buffer, size_t length) override;
	bool CloseBulk(THandle handle) override;

	void SetPathPrefix(const std::string& prefix) override;

protected:
	// Holds a new archive's bulk handle, closing the one held before.
	void AttachParent(fwRefContainer<Device> device, THandle handle, uint64_t base);

	fwRefContainer<Device> m_parentDevice;
	THandle m_parentHandle = InvalidHandle;
	uint64_t m_parentBase = 0;
	std::string m_pathPrefix;
};
}
