#pragma once

// The writer saved settings go through: files are made through the virtual
// file system. A save goes to a file beside the target first and replaces
// the target only once it is written whole, in one step on the local device,
// so a failed save never leaves a cut-off settings file and a crash in the
// middle of one never leaves none. The file is made readable and writable
// by its owner alone, as it may hold secrets; the replacing move keeps that.

#include "console/ConsoleContext.h"

#include "VFSDevice.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace ky
{
class SettingsFileWriter final : public ::ConsoleWriter
{
public:
	int64_t Open(const std::string& path) override;
	void Write(int64_t handle, const void* data, size_t length) override;
	void Close(int64_t handle) override;

private:
	struct OpenFile
	{
		fwRefContainer<vfs::Device> device;
		vfs::Device::THandle handle = vfs::Device::InvalidHandle;
		std::string path;
		std::string partPath;
		bool failed = false;
	};

	// Guards m_files and m_nextHandle; owned by the writer. Saves run on the
	// thread of the server's main loop; the lock keeps any other caller safe.
	std::mutex m_lock;
	int64_t m_nextHandle = 1;
	std::map<int64_t, OpenFile> m_files;
};
}
