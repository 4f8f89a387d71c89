#pragma once

// The device over the host file system. It strips no prefix: the paths it
// gets are host paths, relative ones resolved against the current directory.
// Made with a root, it serves only paths that lie under that root after
// lexical normalisation and refuses the rest.
//
// Handles are the platform's file descriptors, tagged in the upper bits so
// that a handle of another device is never taken for a descriptor.

#include "VFSDevice.h"

#include <optional>
#include <string>

#include <sys/types.h>

namespace vfs
{
class KY_EXPORT LocalDevice : public Device
{
public:
	LocalDevice() = default;
	explicit LocalDevice(const std::string& root);

	THandle Open(const std::string& path, bool readOnly) override;
	THandle OpenBulk(const std::string& path, uint64_t* baseOffset) override;
	THandle Create(const std::string& path) override;

	size_t Read(THandle handle, void* buffer, size_t length) override;
	size_t ReadBulk(THandle handle, uint64_t offset, void* buffer, size_t length) override;
	size_t Write(THandle handle, const void* buffer, size_t length) override;
	size_t WriteBulk(THandle handle, uint64_t offset, const void* buffer, size_t length) override;
	size_t Seek(THandle handle, int64_t offset, int origin) override;
	bool Close(THandle handle) override;
	bool CloseBulk(THandle handle) override;

	bool RemoveFile(const std::string& path) override;
	bool RenameFile(const std::string& from, const std::string& to) override;
	bool CreateDirectoryW(const std::string& path) override;
	bool RemoveDirectoryW(const std::string& path) override;

	uint32_t GetAttributes(const std::string& path) override;
	size_t GetLength(THandle handle) override;
	using Device::GetLength;
	int64_t GetModifiedTime(const std::string& path) override;

	THandle FindFirst(const std::string& directory, FindData* data) override;
	bool FindNext(THandle handle, FindData* data) override;
	void FindClose(THandle handle) override;

	bool ExtensionCtl(int32_t code, void* record, size_t recordSize) override;

	// Whether a handle is one this kind of device made.
	static bool IsLocalHandle(THandle handle);

private:
	// The host path to use, or nothing when the device has a root and the
	// path leaves it.
	std::optional<std::string> Confine(const std::string& path) const;

	THandle OpenDescriptor(const std::string& path, int flags, mode_t mode = 0666);
	bool MakeHardLink(const HardLinkData& link);

	std::string m_root;
};
}
