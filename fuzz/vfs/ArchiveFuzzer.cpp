// Opens the input as an RPF2, an RPF7 and a zip archive from memory, and
// when one opens, reads everything it can reach: every listed entry of the
// packfiles (all of it, in odd piece sizes, after seeks from each origin) and
// every name the zip's central directory spells. Whatever the bytes, nothing
// may read out of bounds, crash or end the process, and no read may deliver
// more than was asked for or reach past the entry's length.

#include "VFSManagerServer.h"
#include "VFSMemoryRegion.h"
#include "VFSRagePackfile.h"
#include "VFSRagePackfile7.h"
#include "VFSZipFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using vfs::Device;

namespace
{
constexpr size_t kMaxEntriesVisited = 256;
constexpr size_t kMaxBytesPerEntry = 1 << 20;
constexpr int kMaxDepth = 8;

[[noreturn]] void Violated(const char* what, const std::string& path)
{
	std::fprintf(stderr, "%s: %s\n", path.c_str(), what);
	std::abort();
}

// A read from position (as the device reported it, or unknown) of at most
// wanted bytes, checked against the entry's length.
size_t CheckedRead(Device& device, Device::THandle handle, uint8_t* buffer, size_t wanted, size_t length,
                   size_t position, const std::string& path)
{
	size_t count = device.Read(handle, buffer, wanted);
	if (count == Device::InvalidSize)
	{
		return count;
	}
	if (count > wanted)
	{
		Violated("a read delivered more bytes than were asked for", path);
	}
	if (length != Device::InvalidSize && position != Device::InvalidSize &&
	    (position > length ? count > 0 : count > length - position))
	{
		Violated("a read reached past the entry's length", path);
	}
	return count;
}

void ReadEntry(Device& device, const std::string& path)
{
	Device::THandle handle = device.Open(path, true);
	if (handle == Device::InvalidHandle)
	{
		return;
	}
	uint8_t buffer[777];
	size_t length = device.GetLength(handle);
	size_t total = 0;
	for (;;)
	{
		size_t count = CheckedRead(device, handle, buffer, sizeof(buffer), length, total, path);
		if (count == 0 || count == Device::InvalidSize || (total += count) > kMaxBytesPerEntry)
		{
			break;
		}
	}
	size_t position = device.Seek(handle, 3, Device::kSeekBegin);
	CheckedRead(device, handle, buffer, 5, length, position, path);
	position = device.Seek(handle, 7, Device::kSeekEnd);
	CheckedRead(device, handle, buffer, 9, length, position, path);
	position = device.Seek(handle, -2, Device::kSeekCurrent);
	CheckedRead(device, handle, buffer, 1, length, position, path);
	if (length != Device::InvalidSize && length < kMaxBytesPerEntry)
	{
		position = device.Seek(handle, static_cast<int64_t>(length / 2), Device::kSeekBegin);
		CheckedRead(device, handle, buffer, sizeof(buffer), length, position, path);
	}
	device.Close(handle);

	uint64_t base = 0;
	Device::THandle bulk = device.OpenBulk(path, &base);
	if (bulk != Device::InvalidHandle)
	{
		device.ReadBulk(bulk, base, buffer, sizeof(buffer));
		device.CloseBulk(bulk);
	}
	vfs::ResourceFlagsData flags{path.c_str(), 0, 0, 0};
	device.ExtensionCtl(vfs::ResourceFlagsCtl, &flags, 0);
}

void Walk(Device& device, const std::string& directory, int depth, size_t& visited)
{
	vfs::FindData data;
	Device::THandle find = device.FindFirst(directory, &data);
	if (find == Device::InvalidHandle)
	{
		return;
	}
	std::vector<vfs::FindData> entries;
	do
	{
		entries.push_back(data);
	} while (entries.size() < kMaxEntriesVisited && device.FindNext(find, &data));
	device.FindClose(find);

	for (const auto& entry : entries)
	{
		if (++visited > kMaxEntriesVisited)
		{
			return;
		}
		std::string path = directory + entry.name;
		device.GetLength(path);
		if ((entry.attributes & vfs::kAttributeDirectory) && depth < kMaxDepth && !entry.name.empty())
		{
			Walk(device, path + "/", depth + 1, visited);
		}
		else
		{
			ReadEntry(device, path);
		}
	}
}

// Names from central-directory records ("PK\1\2"), as far as they fit.
std::vector<std::string> ZipNames(const uint8_t* data, size_t size)
{
	std::vector<std::string> names;
	for (size_t i = 0; i + 46 <= size && names.size() < kMaxEntriesVisited; ++i)
	{
		if (std::memcmp(data + i, "PK\1\2", 4) != 0)
		{
			continue;
		}
		size_t length = data[i + 28] | data[i + 29] << 8;
		if (i + 46 + length <= size)
		{
			names.emplace_back(reinterpret_cast<const char*>(data + i + 46), length);
		}
	}
	return names;
}

template<typename TDevice, typename Opener>
void FuzzPackfile(const std::string& path, Opener open)
{
	auto device = MakeRef<TDevice>();
	if (!open(*device, path))
	{
		return;
	}
	device->SetPathPrefix("f/");
	size_t visited = 0;
	Walk(*device, "f/", 0, visited);
	ReadEntry(*device, "f/");
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	auto* manager = new vfs::ManagerServer();
	manager->AddRef();
	Instance<vfs::Manager>::Set(manager);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// A copy of exactly the input, so reads past its end are caught.
	std::vector<uint8_t> image(data, data + size);
	vfs::MemoryRegion region(image.data(), image.size());
	const std::string& path = region.GetPath();
	if (path.empty())
	{
		return 0;
	}

	FuzzPackfile<vfs::RagePackfile>(path, [](vfs::RagePackfile& d, const std::string& p) { return d.OpenArchive(p); });
	FuzzPackfile<vfs::RagePackfile7>(path,
	                                 [](vfs::RagePackfile7& d, const std::string& p) { return d.OpenArchive(p, false); });

	auto zip = MakeRef<vfs::ZipFile>();
	if (zip->OpenArchive(path))
	{
		zip->SetPathPrefix("z/");
		for (const auto& name : ZipNames(image.data(), image.size()))
		{
			ReadEntry(*zip, "z/" + name);
		}
	}
	return 0;
}
