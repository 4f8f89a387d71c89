#include "NativesArchive.h"

#include "InitFunction.h"
#include "ResourceManager.h"
#include "VFSManager.h"
#include "VFSZipFile.h"

#include <fmt/printf.h>

#include <cstdint>
#include <map>
#include <vector>

namespace ky
{
namespace
{
constexpr const char* kMarkerPath = "n:m:a:r:k:e:r";
constexpr const char* kMarkerMount = "nativesLua:/marker/";

bool g_nativesArchiveAvailable = false;

// The mounted zip devices read the bytes in place: entries stay for the
// life of the process. Made on first use, never freed.
std::map<std::string, std::vector<uint8_t>>& ArchiveBytes()
{
	static auto* bytes = new std::map<std::string, std::vector<uint8_t>>();
	return *bytes;
}
}

bool NativesArchiveAvailable()
{
	return g_nativesArchiveAvailable;
}

bool MountNativeArchive(const std::string& name)
{
	auto& bytes = ArchiveBytes()[name];
	if (auto stream = vfs::OpenRead(fmt::sprintf("ostra:/scripting/lua/%s.zip", name)))
	{
		bytes = stream->ReadToEnd();
	}
	if (bytes.empty())
	{
		return false;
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
