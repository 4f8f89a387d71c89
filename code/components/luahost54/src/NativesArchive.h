#pragma once

// The natives archive: a zip of per-native Lua stubs,
// ostra:/scripting/lua/natives_server.zip, kept in memory and mounted at
// nativesLua:/natives_server/ once per process (a marker device at
// nativesLua:/marker/ tells a second Lua runtime library that it is done).
// Without the archive every runtime loads its natives file directly.
//
// Threads: the thread that creates resource managers and runs scripts.

#include "VFSDevice.h"

#include <string>
#include <utility>

namespace ky
{
// Whether the archive is mounted, by this library or another.
bool NativesArchiveAvailable();

// Reads, keeps and mounts ostra:/scripting/lua/<name>.zip at
// nativesLua:/<name>/; false when it is missing, empty or no zip. For a
// file that is there but cannot be used, *refusal says why.
bool MountNativeArchive(const std::string& name, std::string* refusal);

// The marker check and the mount of "natives_server". An archive that is
// there but unusable is reported once per process, on the console, by the
// first Lua runtime library to look (a second marker tells the other).
void InitializeNativesArchive();

// Answers only its marker path, read-only.
class MarkerDevice : public vfs::Device
{
public:
	explicit MarkerDevice(std::string path) : m_path(std::move(path)) {}

	THandle Open(const std::string& path, bool readOnly) override;
	size_t Read(THandle handle, void* buffer, size_t length) override;
	size_t Seek(THandle handle, int64_t offset, int origin) override;
	bool Close(THandle handle) override;
	THandle FindFirst(const std::string& directory, vfs::FindData* data) override;
	bool FindNext(THandle handle, vfs::FindData* data) override;
	void FindClose(THandle handle) override;

private:
	std::string m_path;
};
}
