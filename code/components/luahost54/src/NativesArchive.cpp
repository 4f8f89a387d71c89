/*
 * Loads a zip of Lua stubs into process memory, mounts it as a virtual device and remembers
 * whether that worked. When a resource manager is created, the initialiser first probes the marker
 * mount; a marker found there settles the answer without touching the archive. Otherwise the zip
 * is read, registered as a memory region and opened through a memory path that spells out where
 * its bytes lie. The outcome is then left behind as a marker device, except that a missing archive
 * leaves none, so a later call looks again.
 */
#include "NativesArchive.h"

#include "InitFunction.h"
#include "ResourceManager.h"
#include "VFSManager.h"
#include "VFSMemoryRegion.h"
#include "VFSZipFile.h"
#include "console/Console.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace ky
{
namespace
{
constexpr const char* kMarkerPath = "n:m:a:r:k:e:r";
// Mounted instead when the archive is there but unusable, and reported.
constexpr const char* kRefusedMarkerPath = "n:r:e:f:u:s:e:d";
constexpr const char* kMarkerMount = "nativesLua:/marker/";
constexpr const char* kArchivePathFormat = "ostra:/scripting/lua/%s.zip";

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

bool MarkerPresent(const char* path)
{
	// Before a marker is mounted, the lookup may find no device, or one that does not answer the
	// path; both count as absent.
	auto device = vfs::GetDevice(kMarkerMount);
	if (!device)
	{
		return false;
	}
	auto handle = device->Open(path, true);
	if (handle == vfs::Device::InvalidHandle)
	{
		return false;
	}
	device->Close(handle);
	return true;
}

// What a zip that the archive reader refuses most likely is: one cut short
// still starts with a local file header but has lost the directory at its
// end.
std::string RefusalOf(const std::vector<uint8_t>& bytes)
{
	static constexpr uint8_t kLocalHeader[] = {'P', 'K', 3, 4};
	// The size test comes first, so a file of three bytes or fewer is not compared past its end.
	if (bytes.size() >= sizeof(kLocalHeader) && std::equal(std::begin(kLocalHeader), std::end(kLocalHeader), bytes.begin()))
	{
		return fmt::sprintf("it is truncated or damaged: its zip directory cannot be read (%d bytes)", bytes.size());
	}
	return fmt::sprintf("it is not a zip archive (%d bytes)", bytes.size());
}
}

bool NativesArchiveAvailable()
{
	return g_nativesArchiveAvailable;
}

bool MountNativeArchive(const std::string& name, std::string* refusal)
{
	auto& copy = ArchiveCopies()[name];
	auto& bytes = copy.bytes;
	if (auto stream = vfs::OpenRead(fmt::sprintf(kArchivePathFormat, name)))
	{
		// The region was registered for the old buffer, which the assignment below replaces, so it
		// has to go first.
		copy.region.reset();
		bytes = stream->ReadToEnd();
		if (bytes.empty())
		{
			*refusal = "it is empty";
			return false;
		}
	}
	// When the file does not open, bytes kept from an earlier call still serve. With none, refusal
	// stays untouched, which InitializeNativesArchive reads as a missing archive and not a broken
	// one.
	if (bytes.empty())
	{
		return false;
	}
	if (!copy.region)
	{
		copy.region = std::make_unique<vfs::MemoryRegion>(bytes.data(), bytes.size());
	}

	fwRefContainer<vfs::ZipFile> archive(new vfs::ZipFile());
	// The path carries the buffer's location, its size, a zero and the name: 4096 bytes at
	// 0x7f0012345000 for natives_server give memory:$00007f0012345000,4096,0:natives_server.
	std::string memoryPath = fmt::sprintf("memory:$%016llx,%d,0:%s",
	                                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(bytes.data())),
	                                      static_cast<int>(bytes.size()), name);
	if (!archive->OpenArchive(memoryPath))
	{
		*refusal = RefusalOf(bytes);
		return false;
	}
	vfs::Mount(archive, fmt::sprintf("nativesLua:/%s/", name));
	return true;
}

void InitializeNativesArchive()
{
	if (MarkerPresent(kMarkerPath))
	{
		g_nativesArchiveAvailable = true;
		return;
	}
	if (MarkerPresent(kRefusedMarkerPath))
	{
		g_nativesArchiveAvailable = false;
		return;
	}

	std::string refusal;
	bool mounted = MountNativeArchive("natives_server", &refusal);
	if (mounted)
	{
		vfs::Mount(fwRefContainer<vfs::Device>(new MarkerDevice(kMarkerPath)), kMarkerMount);
	}
	else if (!refusal.empty())
	{
		console::PrintWarning("scripting", "The natives archive %s cannot be used: %s. Lua resources load "
		                      "their natives from the natives files instead.\n",
		                      fmt::sprintf(kArchivePathFormat, "natives_server"), refusal);
		vfs::Mount(fwRefContainer<vfs::Device>(new MarkerDevice(kRefusedMarkerPath)), kMarkerMount);
	}
	g_nativesArchiveAvailable = mounted;
}

vfs::Device::THandle MarkerDevice::Open(const std::string& path, bool readOnly)
{
	// One fixed handle is enough, as no state is kept per open; Read and Seek refuse it, and
	// MarkerPresent just opens and closes.
	return path == m_path && readOnly ? 1 : InvalidHandle;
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
