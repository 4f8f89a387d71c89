/*
 * Serves files from a map that the test fills in before opening them. Open hands out an index into
 * a list of open files, and Read and Seek use that index to move a position of their own for each
 * handle. Slots are not reused, and Close only counts its calls.
 */
#pragma once

// An in-memory device that provides only the required operations, and
// records the paths that reach it, for testing what the base class and
// wrappers do around a device.

#include "VFSDevice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class FakeDevice : public vfs::Device
{
public:
	std::map<std::string, std::string> files;
	std::vector<std::string> seenPaths;
	int closes = 0;

	THandle Open(const std::string& path, bool) override
	{
		seenPaths.push_back(path);
		auto it = files.find(path);
		if (it == files.end())
		{
			return InvalidHandle;
		}
		m_open.push_back({&it->second, 0});
		return m_open.size() - 1;
	}

	size_t Read(THandle handle, void* buffer, size_t length) override
	{
		auto& file = m_open.at(handle);
		// Clamping the position first keeps the subtraction from wrapping when a seek went past
		// the end. With 6 bytes, position 4 and length 100, count is 2.
		size_t count = std::min(length, file.data->size() - std::min(file.position, file.data->size()));
		std::memcpy(buffer, file.data->data() + file.position, count);
		file.position += count;
		return count;
	}

	size_t Seek(THandle handle, int64_t offset, int origin) override
	{
		auto& file = m_open.at(handle);
		int64_t base = origin == kSeekBegin ? 0 : origin == kSeekCurrent ? file.position : file.data->size();
		// Offsets from the end count backwards: 4 from the end of 30 bytes gives 26.
		file.position = static_cast<size_t>(std::max<int64_t>(0, base + (origin == kSeekEnd ? -offset : offset)));
		return file.position;
	}

	bool Close(THandle) override
	{
		++closes;
		return true;
	}

	THandle FindFirst(const std::string& path, vfs::FindData*) override
	{
		seenPaths.push_back(path);
		return InvalidHandle;
	}

	bool FindNext(THandle, vfs::FindData*) override { return false; }
	void FindClose(THandle) override {}

private:
	struct OpenFile
	{
		// Points into the files map, whose elements stay in place when others are added; erasing
		// an open file would leave it dangling.
		std::string* data;
		size_t position;
	};
	std::vector<OpenFile> m_open;
};
