/*
 * Checks a zip device against fixture archives and the bytes expected of them. Tests that read
 * entries open an archive, mount it under "scripts/", then either go through the manager or call
 * the device directly with the prefixed path. The expected values pin down the device's contract:
 * exact-byte names, clamped seeks, refusal of unsupported calls and reading from several threads
 * at once.
 */
#include "ArchiveFixtures.h"
#include "VFSMemoryRegion.h"
#include "VFSZipFile.h"

#include <thread>
#include <vector>

using vfs::Device;

namespace
{
// A failed open is recorded with the archive's name but doesn't stop the test, so the caller still
// gets a device, just one without an archive.
fwRefContainer<vfs::ZipFile> OpenZip(const std::string& archive)
{
	auto device = MakeRef<vfs::ZipFile>();
	EXPECT_TRUE(device->OpenArchive(archive)) << archive;
	return device;
}

const char* const kEntries[] = {"lib/a.lua", "big.txt", "random.bin", "ten.txt", "stored.txt"};
}

TEST(ZipFile, ReadsEveryEntryByteForByteFromDiskAndMemory)
{
	// Declared before the region so that it is destroyed after it: the region is built on this
	// string's buffer.
	std::string image = ReadFileBytes(FixturePath("archive.zip"));
	vfs::MemoryRegion region(image.data(), image.size());

	// The second path reads the zip out of memory. ParseMemoryPath stops at the first non-digit
	// after the length, so a suffix there doesn't affect which bytes are opened.
	for (const std::string& archive : {FixturePath("archive.zip"), region.GetPath() + ",0:archive.zip"})
	{
		ScopedMount mount(OpenZip(archive), "scripts/");
		for (const char* path : kEntries)
		{
			EXPECT_EQ(ReadThroughManager(std::string("scripts/") + path), Expected("zip", path)) << archive << path;
		}
	}
}

TEST(ZipFile, NamesMatchByExactBytes)
{
	ScopedMount mount(OpenZip(FixturePath("archive.zip")), "scripts/");
	auto& device = *mount.device;
	struct Case
	{
		const char* path;
		size_t length;
	};
	// InvalidSize marks a name that must not be found. A change of case or a backslash is enough
	// to miss, and the directory entry exists only with its trailing slash, with length 0.
	const Case cases[] = {
		{"scripts/lib/a.lua", 11},
		{"scripts/lib/A.lua", Device::InvalidSize},
		{"scripts/lib\\a.lua", Device::InvalidSize},
		{"scripts/lib/", 0},
		{"scripts/lib", Device::InvalidSize},
		{"scripts/big.txt", 100000},
		{"scripts/stored.txt", 21},
		{"scripts", Device::InvalidSize},
		{"", Device::InvalidSize},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(device.GetLength(std::string(c.path)), c.length) << c.path;
	}
	// The entry exists, as the first case shows, so it is the request for write access that is
	// refused.
	EXPECT_EQ(device.Open("scripts/lib/a.lua", false), Device::InvalidHandle);
}

TEST(ZipFile, SeeksFromAllThreeOrigins)
{
	ScopedMount mount(OpenZip(FixturePath("archive.zip")), "scripts/");
	auto& device = *mount.device;
	auto handle = device.Open("scripts/ten.txt", true);
	ASSERT_NE(handle, Device::InvalidHandle);
	char buffer[100];

	// Seeking to the end is valid, and a read there gives 0 bytes rather than InvalidSize.
	EXPECT_EQ(device.Seek(handle, 0, Device::kSeekEnd), 10u);
	EXPECT_EQ(device.Read(handle, buffer, 100), 0u);

	struct Case
	{
		int64_t offset;
		int origin;
		size_t position;
		const char* rest;
	};
	// kSeekEnd counts backwards from the end: 10 - 3 = 7 leaves "789". Targets outside the entry
	// are clamped, so -2 becomes 0 and 50 becomes 10.
	const Case cases[] = {
		{4, Device::kSeekBegin, 4, "456789"},   {3, Device::kSeekEnd, 7, "789"},
		{-2, Device::kSeekBegin, 0, "0123456789"}, {50, Device::kSeekBegin, 10, ""},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(device.Seek(handle, c.offset, c.origin), c.position) << c.offset << " from " << c.origin;
		size_t count = device.Read(handle, buffer, 100);
		EXPECT_EQ(std::string(buffer, count), c.rest);
	}

	// Relative seeks add up: 2 + 3 = 5, then 5 - 4 = 1, so the next two bytes are "12".
	device.Seek(handle, 2, Device::kSeekBegin);
	EXPECT_EQ(device.Seek(handle, 3, Device::kSeekCurrent), 5u);
	EXPECT_EQ(device.Seek(handle, -4, Device::kSeekCurrent), 1u);
	EXPECT_EQ(device.Read(handle, buffer, 2), 2u);
	EXPECT_EQ(std::string(buffer, 2), "12");
	EXPECT_EQ(device.Seek(handle, 0, 9), Device::InvalidSize);
	EXPECT_TRUE(device.Close(handle));
	// Once closed, the handle must be refused by every later call, a second close included.
	EXPECT_FALSE(device.Close(handle));
	EXPECT_EQ(device.Read(handle, buffer, 1), Device::InvalidSize);
	EXPECT_EQ(device.GetLength(handle), Device::InvalidSize);
}

TEST(ZipFile, SeeksInsideADeflatedEntry)
{
	ScopedMount mount(OpenZip(FixturePath("archive.zip")), "scripts/");
	auto& device = *mount.device;
	const std::string expected = Expected("zip", "big.txt");
	auto handle = device.Open("scripts/big.txt", true);
	// Positions count uncompressed bytes, so the result can be compared with the expected text at
	// the same offset.
	EXPECT_EQ(device.Seek(handle, 60001, Device::kSeekBegin), 60001u);
	char buffer[32];
	ASSERT_EQ(device.Read(handle, buffer, 32), 32u);
	EXPECT_EQ(std::string(buffer, 32), expected.substr(60001, 32));
	device.Close(handle);
}

TEST(ZipFile, HasNoListingsOrBulkAccess)
{
	ScopedMount mount(OpenZip(FixturePath("archive.zip")), "scripts/");
	auto& device = *mount.device;
	vfs::FindData data;
	uint64_t base;
	char byte;
	EXPECT_EQ(device.FindFirst("scripts/lib/", &data), Device::InvalidHandle);
	EXPECT_FALSE(device.FindNext(0, &data));
	EXPECT_EQ(device.OpenBulk("scripts/ten.txt", &base), Device::InvalidHandle);
	EXPECT_EQ(device.ReadBulk(0, 0, &byte, 1), Device::InvalidSize);
	// Closing succeeds even though no bulk handle was ever given out, unlike the other bulk calls.
	EXPECT_TRUE(device.CloseBulk(0));
	EXPECT_FALSE(device.ExtensionCtl(vfs::ResourceFlagsCtl, &data, 0));
}

TEST(ZipFile, ReadsOneArchiveFromSeveralThreads)
{
	ScopedMount mount(OpenZip(FixturePath("archive.zip")), "scripts/");
	const std::string expected = Expected("zip", "big.txt");
	std::vector<std::thread> threads;
	// Sized before the threads start, so each one writes only its own element and nothing is
	// reallocated.
	std::vector<int> matches(8);
	for (int i = 0; i < 8; ++i)
	{
		// i is captured by value because the loop goes on changing it; the rest is by reference
		// and outlives the threads, which are joined below.
		threads.emplace_back([&, i] {
			for (int round = 0; round < 5; ++round)
			{
				matches[i] += ReadThroughManager("scripts/big.txt") == expected;
			}
		});
	}
	for (auto& thread : threads)
	{
		thread.join();
	}
	EXPECT_EQ(matches, std::vector<int>(8, 5));
}

TEST(ZipFile, RefusesWhatIsNoZipArchive)
{
	auto device = MakeRef<vfs::ZipFile>();
	EXPECT_FALSE(device->OpenArchive(FixturePath("rpf7.rpf")));
	EXPECT_FALSE(device->OpenArchive(FixturePath("missing.zip")));
	// After failed opens the device must still answer calls, by refusing them.
	EXPECT_EQ(device->Open("x/anything", true), Device::InvalidHandle);
}
