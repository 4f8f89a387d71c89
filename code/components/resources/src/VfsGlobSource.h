#pragma once

// Folder listings for the manifest glob, from the device that serves the
// resource's root.

#include "GlobFileSource.h"
#include "VFSDevice.h"

namespace ky
{
class VfsGlobSource final : public GlobFileSource
{
public:
	explicit VfsGlobSource(fwRefContainer<vfs::Device> device) : m_device(std::move(device)) {}

	std::optional<std::vector<GlobListEntry>> List(const std::string& folder) override;
	bool IsFolder(const std::string& path) override;

private:
	fwRefContainer<vfs::Device> m_device;
};
}
