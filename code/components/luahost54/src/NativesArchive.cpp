#include "NativesArchive.h"

#include "InitFunction.h"
#include "ResourceManager.h"
#include "VFSManager.h"
#include "VFSMemoryRegion.h"
#include "VFSZipFile.h"

#include <fmt/printf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ky
{
namespace
{
constexpr const char* kMarkerPath = "n:m:a:r:k:e:r";
constexpr const char* kMarkerMount = "nativesLua:/marker/";

bool g_nativesArchiveAvailable = false;

// An archive's bytes, and their registration with the memory device (which
// opens only registered memory).
struct ArchiveCopy
{
	std::vector<uint8_t> bytes;
	std::unique_ptr<vfs::MemoryRegion> region;
};

// The mounted zip devices read the bytes in place: entries stay for the
// life of the process. Made on first use, never freed.
std::map<std::string, ArchiveCopy>& ArchiveCopies()
{
	static auto* copies = new std::map<std::string, ArchiveCopy>();
	return *copies;
}
}

bool NativesArchiveAvailable()
{
	return g_nativesArchiveAvailable;
}

bool MountNativeArchive(const std::string& name)
{
	auto& copy = ArchiveCopies()[name];
	auto& bytes = copy.bytes;
	if (auto stream = vfs::OpenRead(fmt::sprintf("ostra:/scripting/lua/%s.zip", name)))
	{
		copy.region.reset();
		bytes = stream->ReadToEnd();
	}
	if (bytes.empty())
	{
		return false;
	}
	if (!copy.region)
	{
		copy.region = std::make_unique<vfs::MemoryRegion>(bytes.data(), bytes.size());
	}

	fwRefContainer<vfs::ZipFile> archive(new vfs::ZipFile());
	std::string memoryPath = fmt::sprintf("memory:$%016llx,%d,0:%s",
	                                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(bytes.data())),
	                                      static_cast<int>(bytes.size()), name);
	if (!archive->OpenArchive(memoryPath))
	{
		return false;
	}
	vfs::Mount(archive, fmt::sprintf("nativesLua:/%s/", name));
	return true;
}

void InitializeNativesArchive()
{
	bool markerPresent = false;
	if (auto device = vfs::GetDevice(kMarkerMount))
	{
		auto handle = device->Open(kMarkerPath, true);
		if (handle != vfs::Device::InvalidHandle)
		{
			markerPresent = true;
			device->Close(handle);
		}
	}
	if (markerPresent)
	{
		g_nativesArchiveAvailable = true;
		return;
	}

	bool mounted = MountNativeArchive("natives_server");
	if (mounted)
	{
		vfs::Mount(fwRefContainer<vfs::Device>(new MarkerDevice()), kMarkerMount);
	}
	g_nativesArchiveAvailable = mounted;
}

vfs::Device::THandle MarkerDevice::Open(const std::string& path, bool readOnly)
{
	return path == kMarkerPath && readOnly ? 1 : InvalidHandle;
}

size_t MarkerDevice::Read(THandle, void*, size_t)
{
	return InvalidSize;
}

size_t MarkerDevice::Seek(THandle, int64_t, int)
{
	return InvalidSize;
}

bool MarkerDevice::Close(THandle)
{
	return true;
}

vfs::Device::THandle MarkerDevice::FindFirst(const std::string&, vfs::FindData*)
{
	return InvalidHandle;
}

bool MarkerDevice::FindNext(THandle, vfs::FindData*)
{
	return false;
}

void MarkerDevice::FindClose(THandle)
{
}

static InitFunction initFunction([] {
	ResourceManager::OnInitializeInstance.Connect([](ResourceManager*) {
		InitializeNativesArchive();
		return true;
	}, 0);
});
}
