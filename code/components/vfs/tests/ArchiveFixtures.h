#pragma once

// Paths of the generated archive fixtures and helpers that read through the
// file system the way callers do.

#include "VFSManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

inline std::string FixturePath(const std::string& name)
{
	return std::string(VFS_FIXTURE_DIR) + "/" + name;
}

// The bytes an entry must read back as.
inline std::string Expected(const std::string& archive, const std::string& path)
{
	std::ifstream file(FixturePath("expected/" + archive + "/" + path), std::ios::binary);
	EXPECT_TRUE(file.good()) << archive << "/" << path;
	return std::string(std::istreambuf_iterator<char>(file), {});
}

inline std::string ReadFileBytes(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(file), {});
}

// The whole file through vfs::OpenRead, or "<missing>".
inline std::string ReadThroughManager(const std::string& path)
{
	auto stream = vfs::OpenRead(path);
	if (!stream)
	{
		return "<missing>";
	}
	auto data = stream->ReadToEnd();
	return std::string(data.begin(), data.end());
}

// The whole file in pieces of the given size, stopping at 0 or a failure.
inline std::string ReadInPieces(vfs::Device& device, vfs::Device::THandle handle, size_t piece)
{
	std::string data;
	std::string buffer(piece, '\0');
	for (;;)
	{
		size_t count = device.Read(handle, buffer.data(), piece);
		if (count == 0 || count == vfs::Device::InvalidSize)
		{
			return data;
		}
		data.append(buffer, 0, count);
	}
}

// Mounts a device for the life of a test.
template<typename TDevice>
struct ScopedMount
{
	fwRefContainer<TDevice> device;
	std::string prefix;

	ScopedMount(fwRefContainer<TDevice> mounted, std::string at) : device(std::move(mounted)), prefix(std::move(at))
	{
		vfs::Mount(device, prefix);
	}

	~ScopedMount() { vfs::Unmount(prefix); }
};
