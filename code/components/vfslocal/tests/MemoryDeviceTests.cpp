/*
 * Checks the device behind "memory:" paths, which serves bytes of the program's own memory. A
 * MemoryRegion registers a range and gives its path; the manager finds the device from that path,
 * and opening succeeds only while the whole requested range lies inside a registered region. The
 * tests cover reading, seeking, malformed paths, withdrawn regions and handles the device did not
 * give out.
 */
#include "ScratchFolder.h"
#include "VFSLocalDevice.h"
#include "VFSManager.h"
#include "VFSMemoryDevice.h"
#include "VFSMemoryRegion.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

using vfs::Device;

namespace
{
// The region is the ten digits; the bytes around them are not registered.
const char kBuffer[] = "X0123456789Y";
// Skips the X, so a read that strays by one byte on either side would show a letter.
const char* const kTen = kBuffer + 1;
}

TEST(MemoryDevice, ServesARegisteredRegionByItsPath)
{
	vfs::MemoryRegion region(kTen, 10);
	ASSERT_FALSE(region.GetPath().empty());
	auto device = vfs::GetDevice(region.GetPath());
	EXPECT_EQ(device->GetLength(region.GetPath()), 10u);

	auto handle = device->Open(region.GetPath(), true);
	ASSERT_NE(handle, Device::InvalidHandle);
	char buffer[16];
	EXPECT_EQ(device->Read(handle, buffer, 16), 10u);
	EXPECT_EQ(std::string(buffer, 10), "0123456789");
	EXPECT_EQ(device->Read(handle, buffer, 16), 0u);
	// Bulk reads take absolute offsets: 12 is past the end and gives 0, while 8 leaves two of the
	// four bytes asked for.
	EXPECT_EQ(device->ReadBulk(handle, 12, buffer, 4), 0u);
	EXPECT_EQ(device->ReadBulk(handle, 8, buffer, 4), 2u);
	EXPECT_EQ(std::string(buffer, 2), "89");
	EXPECT_TRUE(device->Close(handle));

	// Text after a second comma is ignored when the path is opened.
	auto stream = vfs::OpenRead(region.GetPath() + ",0:trailing text");
	ASSERT_TRUE(stream);
	auto data = stream->ReadToEnd();
	EXPECT_EQ(std::string(data.begin(), data.end()), "0123456789");
}

TEST(MemoryDevice, SeeksFromAllThreeOriginsWithinTheRegion)
{
	vfs::MemoryRegion region(kTen, 10);
	auto device = vfs::GetDevice(region.GetPath());
	auto handle = device->Open(region.GetPath(), true);
	struct Case
	{
		int64_t offset;
		int origin;
		size_t position;
	};
	// Positions are held between 0 and 10, and each kSeekCurrent row starts from the row before: 6
	// - 10 becomes 0. Unlike on the local device, an offset from the end is subtracted: 3 gives 10
	// - 3 = 7, and -5 gives 15, held to 10. An unknown origin goes to 0 instead of failing.
	const Case cases[] = {
		{4, Device::kSeekBegin, 4},   {2, Device::kSeekCurrent, 6}, {-10, Device::kSeekCurrent, 0},
		{3, Device::kSeekEnd, 7},     {-5, Device::kSeekEnd, 10},   {0, Device::kSeekEnd, 10},
		{50, Device::kSeekBegin, 10}, {-1, Device::kSeekBegin, 0},  {5, 9, 0},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(device->Seek(handle, c.offset, c.origin), c.position) << c.offset << " from " << c.origin;
	}
	device->Close(handle);
}

TEST(MemoryDevice, RefusesUnregisteredAddressesAndMalformedPaths)
{
	static const char kOther[] = "not registered";
	vfs::MemoryRegion region(kTen, 10);
	auto device = vfs::GetDevice(region.GetPath());
	uint64_t base;
	// The first four are well formed but not fully inside the region: another buffer, one byte too
	// long, two bytes past the end (8 + 4 = 12), and one byte too early. The others lack an
	// address or a length, use digits that are not hexadecimal, have a 17-digit address or a
	// length beyond 32 bits, or spell the prefix in capitals, which the manager accepts but the
	// device does not.
	const std::string refused[] = {
		fmt::sprintf("memory:$%p,%d", static_cast<const void*>(kOther), 5),
		fmt::sprintf("memory:$%p,%d", static_cast<const void*>(kTen), 11),
		fmt::sprintf("memory:$%p,%d", static_cast<const void*>(kTen + 8), 4),
		fmt::sprintf("memory:$%p,%d", static_cast<const void*>(kBuffer), 2),
		"memory:$,10",
		"memory:$zz,10",
		"memory:$12345678",
		"memory:$1,",
		"memory:$11111111111111111,1",
		"memory:$1,99999999999",
		"MEMORY:" + region.GetPath().substr(7),
	};
	for (const auto& path : refused)
	{
		EXPECT_EQ(device->Open(path, true), Device::InvalidHandle) << path;
		EXPECT_EQ(device->OpenBulk(path, &base), Device::InvalidHandle) << path;
		EXPECT_EQ(device->GetLength(path), Device::InvalidSize) << path;
	}
	EXPECT_EQ(device->Open(region.GetPath(), false), Device::InvalidHandle);
}

TEST(MemoryDevice, PartOfARegionAndSixteenDigitAddressesOpen)
{
	vfs::MemoryRegion region(kTen, 10);
	auto device = vfs::GetDevice(region.GetPath());
	// Starts two bytes into the region and covers five, so a path need not match the registered
	// range exactly.
	auto path = fmt::sprintf("memory:$%016llx,%d,0:archive.zip",
	                         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(kTen + 2)), 5);
	auto handle = device->Open(path, true);
	ASSERT_NE(handle, Device::InvalidHandle);
	char buffer[8];
	EXPECT_EQ(device->Read(handle, buffer, 8), 5u);
	EXPECT_EQ(std::string(buffer, 5), "23456");
	device->Close(handle);
}

TEST(MemoryDevice, WithdrawnRegionNoLongerOpens)
{
	std::string path;
	{
		// The region's end of scope withdraws the range; the path text outlives it but must no
		// longer open.
		vfs::MemoryRegion region(kTen, 10);
		path = region.GetPath();
	}
	EXPECT_EQ(vfs::GetDevice(path)->Open(path, true), Device::InvalidHandle);
}

TEST(MemoryDevice, HasNoListingsWritesOrDirectories)
{
	vfs::MemoryRegion region(kTen, 10);
	auto device = vfs::GetDevice(region.GetPath());
	vfs::FindData data;
	EXPECT_EQ(device->FindFirst(region.GetPath(), &data), Device::InvalidHandle);
	EXPECT_FALSE(device->FindNext(0, &data));
	EXPECT_EQ(device->Create(region.GetPath()), Device::InvalidHandle);
	EXPECT_FALSE(device->RemoveFile(region.GetPath()));
	EXPECT_EQ(device->GetModifiedTime(region.GetPath()), 0);
}

TEST(MemoryDevice, RefusesClosedMadeUpAndForeignHandles)
{
	vfs::MemoryRegion region(kTen, 10);
	auto device = vfs::GetDevice(region.GetPath());
	auto closed = device->Open(region.GetPath(), true);
	ASSERT_TRUE(device->Close(closed));

	ScratchFolder dir("vfs-test");
	dir.Write("f", "x");
	vfs::LocalDevice local;
	auto localFile = local.Open(dir / "f", true);
	vfs::FindData data;
	auto localListing = local.FindFirst(dir.Path(), &data);

	// A handle still open keeps working while others are refused.
	auto open = device->Open(region.GetPath(), true);
	// Includes the region's own address and live handles of a LocalDevice, so a handle has to be
	// looked up among this device's open ones and never used as a pointer or index unchecked.
	const Device::THandle refused[] = {
		closed, 0, 3, reinterpret_cast<uintptr_t>(kTen), localFile, localListing, open + 1, Device::InvalidHandle,
	};
	char buffer[4];
	for (auto handle : refused)
	{
		EXPECT_EQ(device->Read(handle, buffer, 4), Device::InvalidSize) << std::hex << handle;
		EXPECT_EQ(device->ReadBulk(handle, 0, buffer, 4), Device::InvalidSize) << std::hex << handle;
		EXPECT_EQ(device->Seek(handle, 1, Device::kSeekBegin), Device::InvalidSize) << std::hex << handle;
		EXPECT_EQ(device->GetLength(handle), Device::InvalidSize) << std::hex << handle;
		EXPECT_FALSE(device->Close(handle)) << std::hex << handle;
	}
	// Reading starts at the first digit, so none of the refused calls moved this handle.
	EXPECT_EQ(device->Read(open, buffer, 4), 4u);
	EXPECT_EQ(std::string(buffer, 4), "0123");
	EXPECT_TRUE(device->Close(open));
	local.Close(localFile);
	local.FindClose(localListing);
}
