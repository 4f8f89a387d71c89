/*
 * Opens RPF2 archives and checks reading, lookup, seeking, listing, bulk reads and resource flags
 * against a generated fixture. MountRpf2 opens the device and mounts it under a prefix, and the
 * mount lasts as long as the returned object. The tests then go through the manager for whole
 * files or call the device directly with the prefixed path. Several expected results differ from
 * the RPF7 ones, notably for listings of files and empty directories and for seeks before the
 * start.
 */
#include "ArchiveFixtures.h"
#include "VFSMemoryRegion.h"
#include "VFSRagePackfile.h"

#include <vector>

using vfs::Device;

namespace
{
ScopedMount<vfs::RagePackfile> MountRpf2(const std::string& archive, const std::string& prefix)
{
	auto device = MakeRef<vfs::RagePackfile>();
	std::string error;
	EXPECT_TRUE(device->OpenArchive(archive, &error)) << error;
	// Returned as a temporary, so it is built directly in the caller's variable and the archive is
	// mounted once. A failed open is reported above, but the device is mounted all the same.
	return ScopedMount<vfs::RagePackfile>(device, prefix);
}
}

TEST(RagePackfile, ReadsEveryEntryByteForByteFromDiskAndMemory)
{
	std::string image = ReadFileBytes(FixturePath("rpf2.rpf"));
	vfs::MemoryRegion region(image.data(), image.size());

	for (const std::string& archive : {FixturePath("rpf2.rpf"), region.GetPath()})
	{
		auto mount = MountRpf2(archive, "data/");
		for (const char* path : {"a.txt", "dir/file.txt", "dir/three/one", "dir/three/two", "big.bin", "model.ydr"})
		{
			EXPECT_EQ(ReadThroughManager(std::string("data/") + path), Expected("rpf2", path)) << archive << path;
		}
	}
}

TEST(RagePackfile, ReadsAnArchiveNestedInsideAnother)
{
	auto outer = MountRpf2(FixturePath("rpf2.rpf"), "outer/");
	// Opened through the outer mount, which therefore has to be declared first and destroyed last.
	auto inner = MountRpf2("outer/inner.rpf", "inner/");
	EXPECT_EQ(ReadThroughManager("inner/inner.txt"), Expected("rpf2-inner", "inner.txt"));
}

TEST(RagePackfile, LooksUpPathsLikeTheGameDoes)
{
	auto mount = MountRpf2(FixturePath("rpf2.rpf"), "data/");
	auto& device = *mount.device;
	struct Case
	{
		const char* path;
		size_t length; // InvalidSize: no entry
	};
	// The length of a directory is its number of children, 2 for dir and 6 for the root. Lookup
	// ignores case and doubled slashes, and it stops at the first file it meets, so
	// "file.txt/more" still finds file.txt. "data" alone fails because the prefix is "data/" with
	// its slash.
	const Case cases[] = {
		{"data/dir/file.txt", 22},
		{"data/DIR/FILE.TXT", 22},
		{"data/dir//file.txt", 22},
		{"data/dir/file.txt/more", 22},
		{"data/dir/", 2},
		{"data/dir", 2},
		{"data/", 6},
		{"data", Device::InvalidSize},
		{"data/missing", Device::InvalidSize},
		{"data/dir/three/four", Device::InvalidSize},
		{"", Device::InvalidSize},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(device.GetLength(std::string(c.path)), c.length) << c.path;
	}
	EXPECT_EQ(device.Open("data/a.txt", false), Device::InvalidHandle);
}

TEST(RagePackfile, SeeksFromAllThreeOrigins)
{
	auto mount = MountRpf2(FixturePath("rpf2.rpf"), "data/");
	auto& device = *mount.device;
	auto handle = device.Open("data/dir/three/three", true); // "333"
	ASSERT_NE(handle, Device::InvalidHandle);
	struct Case
	{
		int64_t offset;
		int origin;
		size_t position;
	};
	// Each case starts from the position the last one left. Moves past the end stop at 3, and so
	// does a move before the start: -1 from 0 gives 3, not 0. Offsets from the end count
	// backwards, so 2 gives 1.
	const Case cases[] = {
		{1, Device::kSeekBegin, 1},   {100, Device::kSeekCurrent, 3}, {0, Device::kSeekEnd, 3},
		{2, Device::kSeekEnd, 1},     {0, Device::kSeekBegin, 0},     {-1, Device::kSeekCurrent, 3},
		{0, 3, Device::InvalidSize},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(device.Seek(handle, c.offset, c.origin), c.position) << c.offset << " from " << c.origin;
	}
	device.Seek(handle, 0, Device::kSeekEnd);
	char byte;
	EXPECT_EQ(device.Read(handle, &byte, 1), 0u);
	EXPECT_TRUE(device.Close(handle));
	// The first Close frees the handle, so a second one and every later call with it must fail
	// instead of reaching stale state.
	EXPECT_FALSE(device.Close(handle));
	EXPECT_EQ(device.Read(handle, &byte, 1), Device::InvalidSize);
	EXPECT_EQ(device.Seek(handle, 0, Device::kSeekBegin), Device::InvalidSize);
	EXPECT_EQ(device.GetLength(handle), Device::InvalidSize);
	EXPECT_FALSE(device.Close(Device::InvalidHandle));
}

TEST(RagePackfile, ListsDirectories)
{
	auto mount = MountRpf2(FixturePath("rpf2.rpf"), "data/");
	auto& device = *mount.device;
	vfs::FindData data;
	// Only a directory with children can be listed; an empty one and a plain file both give no
	// handle.
	EXPECT_EQ(device.FindFirst("data/emptydir", &data), Device::InvalidHandle);
	EXPECT_EQ(device.FindFirst("data/a.txt", &data), Device::InvalidHandle);

	auto find = device.FindFirst("data/dir/three", &data);
	ASSERT_NE(find, Device::InvalidHandle);
	std::vector<std::pair<std::string, uint64_t>> seen{{data.name, data.length}};
	while (device.FindNext(find, &data))
	{
		seen.emplace_back(data.name, data.length);
	}
	device.FindClose(find);
	EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint64_t>>{{"one", 1}, {"three", 3}, {"two", 2}}));

	find = device.FindFirst("data/", &data);
	bool sawDirectory = false;
	// FindFirst has already delivered an entry, so it is examined before the first FindNext.
	do
	{
		sawDirectory |= data.name == "dir" && (data.attributes & vfs::kAttributeDirectory) != 0;
	} while (device.FindNext(find, &data));
	device.FindClose(find);
	EXPECT_TRUE(sawDirectory);
}

TEST(RagePackfile, HandleTableGrowsPastItsFirstBlock)
{
	auto mount = MountRpf2(FixturePath("rpf2.rpf"), "data/");
	auto& device = *mount.device;
	std::vector<Device::THandle> handles;
	// All 300 handles stay open together, which forces the table to grow while earlier handles are
	// in use.
	for (int i = 0; i < 300; ++i)
	{
		handles.push_back(device.Open("data/a.txt", true));
		ASSERT_NE(handles.back(), Device::InvalidHandle);
	}
	// A handle from the middle must still have its own entry and position after the later growth.
	EXPECT_EQ(ReadInPieces(device, handles[128], 4), Expected("rpf2", "a.txt"));
	for (auto handle : handles)
	{
		EXPECT_TRUE(device.Close(handle));
	}
	// With everything closed, the lowest slot is handed out again.
	EXPECT_EQ(device.Open("data/a.txt", true), 0u);
}

TEST(RagePackfile, BulkReadsAddTheEntryBase)
{
	auto mount = MountRpf2(FixturePath("rpf2.rpf"), "data/");
	auto& device = *mount.device;
	uint64_t base = 0;
	auto bulk = device.OpenBulk("data/a.txt", &base);
	ASSERT_NE(bulk, Device::InvalidHandle);
	std::string data(5, '\0');
	// Bulk offsets are counted from the start of the archive, so the entry's base, filled in by
	// OpenBulk, has to be added to the 6.
	EXPECT_EQ(device.ReadBulk(bulk, base + 6, data.data(), 5), 5u);
	EXPECT_EQ(data, Expected("rpf2", "a.txt").substr(6, 5));
	EXPECT_TRUE(device.CloseBulk(bulk));
	EXPECT_EQ(device.OpenBulk("data/missing", &base), Device::InvalidHandle);
}

TEST(RagePackfile, ResourceFlagsComeFromTheFileHeader)
{
	auto mount = MountRpf2(FixturePath("rpf2.rpf"), "data/");
	// Starts with values other than 0 to show that a plain file succeeds and has its fields
	// cleared, while a missing path fails.
	vfs::ResourceFlagsData flags{"data/a.txt", 1, 2, 3};
	EXPECT_TRUE(mount.device->ExtensionCtl(vfs::ResourceFlagsCtl, &flags, 0));
	EXPECT_EQ(flags.version, 0u);
	EXPECT_EQ(flags.systemFlags, 0u);

	vfs::ResourceFlagsData resource{"data/model.ydr", 0, 0, 0};
	EXPECT_TRUE(mount.device->ExtensionCtl(vfs::ResourceFlagsCtl, &resource, 0));
	EXPECT_EQ(resource.version, 0x53u);
	EXPECT_EQ(resource.systemFlags, 0x50000000u);
	EXPECT_EQ(resource.graphicsFlags, 0x30000000u);

	vfs::ResourceFlagsData missing{"data/missing", 0, 0, 0};
	EXPECT_FALSE(mount.device->ExtensionCtl(vfs::ResourceFlagsCtl, &missing, 0));
	EXPECT_FALSE(mount.device->ExtensionCtl(vfs::FileIdCtl, &flags, sizeof(flags)));
}
