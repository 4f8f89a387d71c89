#pragma once

// Re-roots another device's paths: mounted at a prefix, it replaces the
// prefix by its root and forwards the call. Paths come from outside (HTTP
// file requests, resource manifests), so the part after the prefix is
// normalised and refused when ".." would climb above the root.

#include "VFSDevice.h"

#include <optional>
#include <string>

namespace vfs
{
class KY_EXPORT RelativeDevice : public Device
{
public:
	// Wraps the device that serves relativeRoot now; later mount changes do
	// not move it.
	explicit RelativeDevice(const std::string& relativeRoot);
	RelativeDevice(const fwRefContainer<Device>& device, const std::string& relativeRoot);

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
	size_t GetLength(const std::string& path) override;
	size_t GetLength(THandle handle) override;
	int64_t GetModifiedTime(const std::string& path) override;

	THandle FindFirst(const std::string& directory, FindData* data) override;
	bool FindNext(THandle handle, FindData* data) override;
	void FindClose(THandle handle) override;

	void SetPathPrefix(const std::string& prefix) override;
	bool ExtensionCtl(int32_t code, void* record, size_t recordSize) override;

private:
	// The wrapped device's path, or nothing when the path is shorter than the
	// prefix or escapes the root.
	std::optional<std::string> TranslatePath(const std::string& path) const;

	fwRefContainer<Device> m_device;
	std::string m_relativeRoot;
	std::string m_pathPrefix;
};
}
