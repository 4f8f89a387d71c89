/*
 * Lists a folder through the device's find calls, in a do-while because FindFirst already delivers
 * the first entry, and tests for folders by attribute bits.
 */
#include "VfsGlobSource.h"

namespace ky
{
std::optional<std::vector<GlobListEntry>> VfsGlobSource::List(const std::string& folder)
{
	vfs::FindData data;
	vfs::Device::THandle handle = m_device->FindFirst(folder, &data);
	if (handle == vfs::Device::InvalidHandle)
	{
		return std::nullopt;
	}

	std::vector<GlobListEntry> entries;
	do
	{
		entries.push_back({data.name, (data.attributes & vfs::kAttributeDirectory) != 0});
	} while (m_device->FindNext(handle, &data));
	m_device->FindClose(handle);
	return entries;
}

bool VfsGlobSource::IsFolder(const std::string& path)
{
	uint32_t attributes = m_device->GetAttributes(path);
	// The missing marker is ruled out first, so its bits are not taken for a directory flag.
	return attributes != vfs::kAttributesMissing && (attributes & vfs::kAttributeDirectory) != 0;
}
}
