#pragma once

// Archive tables are read from the parent device in one piece; a short read
// means the archive is cut off and is treated as a failure.

#include "VFSDevice.h"

#include <algorithm>
#include <vector>

namespace vfs
{
inline bool ReadExactly(Device& parent, Device::THandle handle, uint64_t offset, void* buffer, size_t length)
{
	auto* out = static_cast<uint8_t*>(buffer);
	size_t done = 0;
	while (done < length)
	{
		size_t count = parent.ReadBulk(handle, offset + done, out + done, length - done);
		if (count == 0 || count == Device::InvalidSize)
		{
			return false;
		}
		done += count;
	}
	return true;
}

// Tables may claim any size; without a known archive length they are
// capped, so a crafted header cannot make the server allocate gigabytes.
constexpr uint64_t kMaxTableBytes = 64ull << 20;

// Reads on from position in a file stored plain at dataStart of the parent's
// bulk handle, size bytes long; 0 at its end.
inline size_t ReadStoredRange(Device& parent, Device::THandle handle, uint64_t dataStart, uint64_t size,
                              uint64_t& position, void* buffer, size_t length)
{
	if (position >= size)
	{
		return 0;
	}
	size_t count = std::min<uint64_t>(length, size - position);
	size_t read = parent.ReadBulk(handle, dataStart + position, buffer, count);
	if (read == Device::InvalidSize)
	{
		return Device::InvalidSize;
	}
	position += read;
	return read;
}
}
