#pragma once

// Attribute bits of the local device in the numbering callers know: 0x10 a
// directory, 0x1 read-only, 0x80 a plain file with no other bit.

#include <cstdint>

#include <sys/stat.h>

namespace vfs
{
inline uint32_t AttributesOf(const struct stat& info)
{
	constexpr uint32_t kReadOnly = 0x1;
	constexpr uint32_t kDirectory = 0x10;
	constexpr uint32_t kNormal = 0x80;

	uint32_t attributes = 0;
	if (S_ISDIR(info.st_mode))
	{
		attributes |= kDirectory;
	}
	if ((info.st_mode & S_IWUSR) == 0)
	{
		attributes |= kReadOnly;
	}
	return attributes == 0 ? kNormal : attributes;
}
}
