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

namespace ky
{
// Whether the archive is mounted, by this library or another.
bool NativesArchiveAvailable();

// Reads, keeps and mounts ostra:/scripting/lua/<name>.zip at
// nativesLua:/<name>/; false when it is missing, empty or no zip.
bool MountNativeArchive(const std::string& name);

// The marker check and the mount of "natives_server".
void InitializeNativesArchive();

// Answers only the marker path, read-only.
class MarkerDevice : public vfs::Device
{
public:
	THandle Open(const std::string& path, bool readOnly) override;
	size_t Read(THandle handle, void* buffer, size_t length) override;
	size_t Seek(THandle handle, int64_t offset, int origin) override;
	bool Close(THandle handle) override;
	THandle FindFirst(const std::string& directory, vfs::FindData* data) override;
	bool FindNext(THandle handle, vfs::FindData* data) override;
	void FindClose(THandle handle) override;
};
}
