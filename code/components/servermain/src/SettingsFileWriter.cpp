#include "SettingsFileWriter.h"

#include "VFSManager.h"

#include "console/Console.h"

namespace ky
{
namespace
{
constexpr const char* kChannel = "servermain";
}

int64_t SettingsFileWriter::Open(const std::string& path)
{
	fwRefContainer<vfs::Device> device = vfs::GetDevice(path);
	std::string partPath = path + ".new";
	// Saved settings hold secrets (an rcon password), so the file is the
	// owner's alone. A part file a crashed save left behind goes first: it
	// would keep the mode it was made with, and it may be a link.
	vfs::OwnerOnlyFileData created{partPath, vfs::Device::InvalidHandle};
	if (device)
	{
		device->RemoveFile(partPath);
		device->ExtensionCtl(vfs::CreateOwnerOnlyCtl, &created, sizeof(created));
	}
	vfs::Device::THandle handle = created.handle;
	if (handle == vfs::Device::InvalidHandle)
	{
		console::PrintWarning(kChannel, "Could not save settings: %s cannot be created.\n", partPath);
		return -1;
	}
	std::lock_guard lock(m_lock);
	int64_t id = m_nextHandle++;
	m_files.emplace(id, OpenFile{device, handle, path, partPath});
	return id;
}

void SettingsFileWriter::Write(int64_t handle, const void* data, size_t length)
{
	std::lock_guard lock(m_lock);
	auto it = m_files.find(handle);
	if (it == m_files.end() || it->second.failed)
	{
		return;
	}
	OpenFile& file = it->second;
	file.failed = file.device->Write(file.handle, data, length) != length;
}

void SettingsFileWriter::Close(int64_t handle)
{
	OpenFile file;
	{
		std::lock_guard lock(m_lock);
		auto it = m_files.find(handle);
		if (it == m_files.end())
		{
			return;
		}
		file = std::move(it->second);
		m_files.erase(it);
	}
	bool written = file.device->Close(file.handle) && !file.failed;
	if (!written)
	{
		file.device->RemoveFile(file.partPath);
		console::PrintWarning(kChannel, "Could not save settings: writing %s failed; %s is left as it was.\n",
		                      file.partPath, file.path);
		return;
	}
	// In one step where the device can: a reader, or the next start after a
	// crash in the middle of a save, finds the old settings or the new ones,
	// never no file.
	vfs::ReplaceFileData replace{file.partPath, file.path};
	if (file.device->ExtensionCtl(vfs::ReplaceFileCtl, &replace, sizeof(replace)))
	{
		return;
	}
	// Plain moves never replace a file, so the old settings go first.
	file.device->RemoveFile(file.path);
	if (!file.device->RenameFile(file.partPath, file.path))
	{
		console::PrintWarning(kChannel, "Could not save settings: %s could not be renamed to %s.\n", file.partPath,
		                      file.path);
	}
}
}
