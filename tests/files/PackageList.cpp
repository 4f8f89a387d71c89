// Lists a client package as the server's own file system reads it: one line
// per file, "<SHA-1> <name>", in the device's listing order. The server's
// file system component (vfslocal, from BIN_DIR) provides the manager the
// archive device opens its bytes through.

#include "ComponentLibrary.h"
#include "VFSMemoryRegion.h"
#include "VFSRagePackfile7.h"

#include <botan/hash.h>
#include <botan/hex.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
bool PrintFiles(vfs::Device& device, const std::string& folder)
{
	vfs::FindData data;
	auto handle = device.FindFirst(folder, &data);
	if (handle == vfs::Device::InvalidHandle)
	{
		return false;
	}
	bool ok = true;
	do
	{
		if (data.name.empty())
		{
			continue;
		}
		std::string path = folder + data.name;
		if (data.attributes & 0x10)
		{
			ok = PrintFiles(device, path + "/") && ok;
			continue;
		}
		auto file = device.Open(path, true);
		if (file == vfs::Device::InvalidHandle)
		{
			return false;
		}
		auto hash = Botan::HashFunction::create_or_throw("SHA-1");
		std::string buffer(65536, '\0');
		for (;;)
		{
			size_t count = device.Read(file, buffer.data(), buffer.size());
			if (count == vfs::Device::InvalidSize)
			{
				return false;
			}
			if (count == 0)
			{
				break;
			}
			hash->update(reinterpret_cast<const uint8_t*>(buffer.data()), count);
		}
		device.Close(file);
		std::printf("%s %s\n", Botan::hex_encode(hash->final(), false).c_str(), path.substr(5).c_str());
	} while (device.FindNext(handle, &data));
	device.FindClose(handle);
	return ok;
}
}

int main(int argc, char** argv)
{
	if (argc != 3)
	{
		std::fprintf(stderr, "usage: %s BIN_DIR PACKAGE\n", argv[0]);
		return 2;
	}
	auto component = InitializeComponentLibrary(std::string(argv[1]) + "/vfslocal.so");
	if (!component)
	{
		std::fprintf(stderr, "%s\n", component.error().c_str());
		return 1;
	}
	std::ifstream file(argv[2], std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(file)), {});
	vfs::MemoryRegion region(bytes.data(), bytes.size());
	auto device = MakeRef<vfs::RagePackfile7>();
	if (!device->OpenArchive(region.GetPath(), false))
	{
		std::fprintf(stderr, "not an archive\n");
		return 1;
	}
	device->SetPathPrefix("pkg:/");
	return PrintFiles(*device, "pkg:/") ? 0 : 1;
}
