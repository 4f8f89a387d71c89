/*
 * Runs vfs::LocalDevice against real files and checks its answers, partly by looking at the disk
 * with stat and ReadText, which bypass the device. Apart from the death test, each test builds its
 * own ScratchFolder and device, so no test depends on files another one left. Refusals are
 * expected as return values: InvalidHandle, InvalidSize, kAttributesMissing, 0 or false. Two tests
 * also mount a RelativeDevice in the program-wide mount table, which outlives them, so they
 * unmount their prefix before they end.
 */
#include "ScratchFolder.h"
#include "RelativeDevice.h"
#include "VFSLocalDevice.h"
#include "VFSManager.h"

#include <gtest/gtest.h>

#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vfs::Device;

namespace
{
// Reads from the current position to the end. The seven-byte buffer makes longer files take
// several reads, so the position has to advance correctly: "hello world" arrives as 7 bytes, then
// 4, then 0. The second half of the loop condition keeps InvalidSize from being used as a byte
// count, so a failed read simply ends the text early.
std::string ReadAll(Device& device, Device::THandle handle)
{
	std::string data;
	char buffer[7];
	size_t count;
	while ((count = device.Read(handle, buffer, sizeof(buffer))) > 0 && count != Device::InvalidSize)
	{
		data.append(buffer, count);
	}
	return data;
}
}

TEST(LocalDevice, ReadsWritesAndReportsLengths)
{
	ScratchFolder dir("vfs-test");
	vfs::LocalDevice device;
	auto handle = device.Create(dir / "f.bin");
	ASSERT_NE(handle, Device::InvalidHandle);
	EXPECT_EQ(device.Write(handle, "hello world", 11), 11u);
	EXPECT_TRUE(device.Close(handle));

	handle = device.Open(dir / "f.bin", true);
	ASSERT_NE(handle, Device::InvalidHandle);
	EXPECT_EQ(ReadAll(device, handle), "hello world");
	// The position is at the end here; an empty read still counts as a success and gives 0, not
	// InvalidSize, even with a null buffer.
	EXPECT_EQ(device.Read(handle, nullptr, 0), 0u);
	EXPECT_EQ(device.GetLength(handle), 11u);
	EXPECT_EQ(device.GetLength(dir / "f.bin"), 11u);
	EXPECT_EQ(device.GetLength(dir / "missing"), Device::InvalidSize);
	device.Close(handle);

	EXPECT_EQ(device.Open(dir / "missing", true), Device::InvalidHandle);
	// A folder is refused just like a missing file; its entries are reached through FindFirst
	// instead.
	EXPECT_EQ(device.Open(dir.Path(), true), Device::InvalidHandle);
}

TEST(LocalDevice, SeeksFromAllThreeOrigins)
{
	ScratchFolder dir("vfs-test");
	dir.Write("ten", "0123456789");
	vfs::LocalDevice device;
	auto handle = device.Open(dir / "ten", true);

	struct Case
	{
		int64_t offset;
		int origin;
		size_t position;
	};
	// The rows share one handle and run in order, so each kSeekCurrent row starts where the row
	// before it ended: 4, then 4 + 2 = 6, then 6 - 3 = 3. Reordering them changes the expected
	// positions.
	const Case cases[] = {
		{4, Device::kSeekBegin, 4},
		{2, Device::kSeekCurrent, 6},
		{-3, Device::kSeekCurrent, 3},
		{0, Device::kSeekEnd, 10},
		{-4, Device::kSeekEnd, 6}, // the platform's rule: end plus offset
		{-1, Device::kSeekBegin, Device::InvalidSize},
		{0, 7, Device::InvalidSize},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(device.Seek(handle, c.offset, c.origin), c.position) << c.offset << " from " << c.origin;
	}
	// The last two seeks were refused, so a known position is set before reading on.
	device.Seek(handle, 6, Device::kSeekBegin);
	EXPECT_EQ(ReadAll(device, handle), "6789");
	device.Close(handle);
}

TEST(LocalDevice, BulkReadsUseAbsoluteOffsetsAndNoPosition)
{
	ScratchFolder dir("vfs-test");
	dir.Write("ten", "0123456789");
	vfs::LocalDevice device;
	// Starts at a value other than 0, so that the check below fails if OpenBulk leaves it unset.
	uint64_t base = 99;
	auto handle = device.OpenBulk(dir / "ten", &base);
	ASSERT_NE(handle, Device::InvalidHandle);
	EXPECT_EQ(base, 0u);
	char buffer[4];
	// Only three of the four bytes asked for lie between offset 7 and the end at 10. The next read
	// goes back to offset 2 without a seek, and one that starts past the end gives 0 rather than
	// InvalidSize.
	EXPECT_EQ(device.ReadBulk(handle, 7, buffer, 4), 3u);
	EXPECT_EQ(std::string(buffer, 3), "789");
	EXPECT_EQ(device.ReadBulk(handle, 2, buffer, 2), 2u);
	EXPECT_EQ(std::string(buffer, 2), "23");
	EXPECT_EQ(device.ReadBulk(handle, 20, buffer, 2), 0u);
	EXPECT_TRUE(device.CloseBulk(handle));
}

TEST(LocalDevice, RenameNeverOverwrites)
{
	ScratchFolder dir("vfs-test");
	dir.Write("a", "A");
	dir.Write("b", "B");
	vfs::LocalDevice device;
	// POSIX rename would silently replace b, so the device has to refuse by itself. The rename to
	// c then works, which shows that the refusal left a in place.
	EXPECT_FALSE(device.RenameFile(dir / "a", dir / "b"));
	EXPECT_TRUE(device.RenameFile(dir / "a", dir / "c"));
	EXPECT_EQ(device.GetAttributes(dir / "a"), vfs::kAttributesMissing);
	auto handle = device.Open(dir / "b", true);
	EXPECT_EQ(ReadAll(device, handle), "B");
	device.Close(handle);
}

TEST(LocalDevice, ReplaceMovesOntoAnExistingFile)
{
	ScratchFolder dir("vfs-test");
	dir.Write("a", "A");
	dir.Write("b", "B");
	dir.Write("inside/c", "C");
	vfs::LocalDevice device;
	vfs::ReplaceFileData replace{dir / "a", dir / "b"};
	EXPECT_TRUE(device.ExtensionCtl(vfs::ReplaceFileCtl, &replace, sizeof(replace)));
	EXPECT_EQ(device.GetAttributes(dir / "a"), vfs::kAttributesMissing);
	EXPECT_EQ(ReadText(dir / "b"), "A");
	// A missing source, a record of another size, a path outside the root.
	EXPECT_FALSE(device.ExtensionCtl(vfs::ReplaceFileCtl, &replace, sizeof(replace)));
	// The source exists this time, so only the size, one byte short, can cause the refusal.
	vfs::ReplaceFileData back{dir / "b", dir / "a"};
	EXPECT_FALSE(device.ExtensionCtl(vfs::ReplaceFileCtl, &back, sizeof(back) - 1));
	vfs::LocalDevice rooted(dir / "inside/");
	// The target begins with the root's text but resolves to b beside the root folder. The check
	// has to work on the resolved path, not on the leading characters.
	vfs::ReplaceFileData escape{dir / "inside/c", dir / "inside/../b"};
	EXPECT_FALSE(rooted.ExtensionCtl(vfs::ReplaceFileCtl, &escape, sizeof(escape)));
	EXPECT_EQ(ReadText(dir / "b"), "A");
	EXPECT_EQ(ReadText(dir / "inside/c"), "C");
}

TEST(LocalDevice, OwnerOnlyFilesAreMadeNewAndPrivateWhateverTheUmask)
{
	ScratchFolder dir("vfs-test");
	vfs::LocalDevice device;
	// A lax umask must not open it to others; it is the mode the file is born with.
	mode_t umaskBefore = ::umask(0);
	vfs::OwnerOnlyFileData made{dir / "secret", Device::InvalidHandle};
	// The result is kept and asserted only after the umask is restored: a failing ASSERT leaves
	// the test at once and would leave the whole program running with a umask of 0.
	bool created = device.ExtensionCtl(vfs::CreateOwnerOnlyCtl, &made, sizeof(made));
	::umask(umaskBefore);
	ASSERT_TRUE(created);
	EXPECT_EQ(device.Write(made.handle, "pw", 2), 2u);
	EXPECT_TRUE(device.Close(made.handle));
	struct stat info{};
	ASSERT_EQ(::stat((dir / "secret").c_str(), &info), 0);
	// The mask drops the file type bits and keeps the permissions with the setuid, setgid and
	// sticky bits, so exactly read and write for the owner must remain.
	EXPECT_EQ(info.st_mode & 07777, 0600u);
	EXPECT_EQ(ReadText(dir / "secret"), "pw");

	// Nothing that is already there is reused: a file (which keeps its text),
	// a link to one, a dangling link, a folder; nor a path outside the root
	// or a record of another size.
	dir.Write("old", "kept");
	ASSERT_EQ(::symlink((dir / "old").c_str(), (dir / "link").c_str()), 0);
	ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
	dir.Write("folder/x", "x");
	for (const std::string& path : {dir / "old", dir / "link", dir / "dangling", dir / "folder"})
	{
		// The handle starts as 0 so that the check below proves the device itself stores
		// InvalidHandle when it refuses.
		vfs::OwnerOnlyFileData refused{path, 0};
		EXPECT_FALSE(device.ExtensionCtl(vfs::CreateOwnerOnlyCtl, &refused, sizeof(refused))) << path;
		EXPECT_EQ(refused.handle, Device::InvalidHandle) << path;
	}
	EXPECT_EQ(ReadText(dir / "old"), "kept");
	// Creating through the dangling link would have made its target, so its absence shows that the
	// link was not followed.
	EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
	vfs::LocalDevice rooted(dir / "folder/");
	vfs::OwnerOnlyFileData escape{dir / "folder/../escape", Device::InvalidHandle};
	EXPECT_FALSE(rooted.ExtensionCtl(vfs::CreateOwnerOnlyCtl, &escape, sizeof(escape)));
	vfs::OwnerOnlyFileData shortRecord{dir / "other", Device::InvalidHandle};
	EXPECT_FALSE(device.ExtensionCtl(vfs::CreateOwnerOnlyCtl, &shortRecord, sizeof(shortRecord) - 1));
	EXPECT_FALSE(std::filesystem::exists(dir / "escape"));
	EXPECT_FALSE(std::filesystem::exists(dir / "other"));
}

TEST(LocalDevice, DirectoriesAndAttributes)
{
	ScratchFolder dir("vfs-test");
	vfs::LocalDevice device;
	EXPECT_TRUE(device.CreateDirectoryW(dir / "sub"));
	// Only the last folder of a path is created; missing parents are an error.
	EXPECT_FALSE(device.CreateDirectoryW(dir / "no/such/parent"));
	EXPECT_NE(device.GetAttributes(dir / "sub") & vfs::kAttributeDirectory, 0u);
	dir.Write("sub/file", "x");
	EXPECT_EQ(device.GetAttributes(dir / "sub/file") & vfs::kAttributeDirectory, 0u);
	EXPECT_NE(device.GetAttributes(dir / "sub/file"), vfs::kAttributesMissing);
	// A folder that still holds a file is not removed, so the file has to go first.
	EXPECT_FALSE(device.RemoveDirectoryW(dir / "sub"));
	EXPECT_TRUE(device.RemoveFile(dir / "sub/file"));
	EXPECT_FALSE(device.RemoveFile(dir / "sub/file"));
	EXPECT_TRUE(device.RemoveDirectoryW(dir / "sub"));
}

TEST(LocalDevice, ModifiedTimeIsUnixSeconds)
{
	ScratchFolder dir("vfs-test");
	dir.Write("f", "x");
	// The first entry is the access time and the second the modification time, which is the one
	// read back.
	struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
	ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
	vfs::LocalDevice device;
	EXPECT_EQ(device.GetModifiedTime(dir / "f"), 1600000000);
	// A missing file gives 0, the same value as a file dated at the epoch.
	EXPECT_EQ(device.GetModifiedTime(dir / "missing"), 0);
}

TEST(LocalDevice, ListsEveryEntryWithDotEntries)
{
	ScratchFolder dir("vfs-test");
	dir.Write("one", "1");
	dir.Write("three", "333");
	vfs::LocalDevice device;
	device.CreateDirectoryW(dir / "sub");

	std::map<std::string, vfs::FindData> seen;
	vfs::FindData data;
	auto find = device.FindFirst(dir.Path(), &data);
	ASSERT_NE(find, Device::InvalidHandle);
	// FindFirst has already filled in the first entry, so it is stored before FindNext overwrites
	// it. Entries are keyed by name because a directory has no guaranteed order.
	do
	{
		seen[data.name] = data;
	} while (device.FindNext(find, &data));
	device.FindClose(find);

	std::set<std::string> names;
	for (const auto& [name, entry] : seen)
	{
		names.insert(name);
	}
	EXPECT_EQ(names, (std::set<std::string>{".", "..", "one", "three", "sub"}));
	EXPECT_EQ(seen["three"].length, 3u);
	EXPECT_NE(seen["sub"].attributes & vfs::kAttributeDirectory, 0u);
	EXPECT_EQ(seen["one"].attributes & vfs::kAttributeDirectory, 0u);
	EXPECT_EQ(device.FindFirst(dir / "missing", &data), Device::InvalidHandle);
}

TEST(LocalDevice, FileIdentityIsTheInode)
{
	ScratchFolder dir("vfs-test");
	dir.Write("f", "x");
	vfs::LocalDevice device;
	auto handle = device.Open(dir / "f", true);
	vfs::FileIdData id{handle, {}};
	ASSERT_TRUE(device.ExtensionCtl(vfs::FileIdCtl, &id, sizeof(id)));
	struct stat info{};
	stat((dir / "f").c_str(), &info);
	uint64_t inode = 0;
	// The first eight bytes hold the inode, least significant first, so the loop starts at byte 7.
	// Bytes 2, 1, 0, 0 and so on give 1 * 256 + 2 = 258. The other eight bytes must be zero.
	for (int i = 7; i >= 0; --i)
	{
		inode = inode << 8 | id.id[i];
	}
	EXPECT_EQ(inode, info.st_ino);
	for (int i = 8; i < 16; ++i)
	{
		EXPECT_EQ(id.id[i], 0);
	}
	EXPECT_FALSE(device.ExtensionCtl(vfs::FileIdCtl, &id, sizeof(id) - 1));
	EXPECT_FALSE(device.ExtensionCtl(vfs::LastErrorCtl, &id, sizeof(id)));
	device.Close(handle);
}

TEST(LocalDevice, HardLinksThroughTheManagerAndAcceptsExistingLinks)
{
	ScratchFolder dir("vfs-test");
	dir.Write("original", "data");
	auto resources = MakeRef<vfs::RelativeDevice>(fwRefContainer<Device>(new vfs::LocalDevice()), dir.Path() + "/");
	vfs::Mount(resources, "@links/");

	vfs::LocalDevice device;
	// The source is a path in the mount table and the target a path on disk, so the device has to
	// ask the manager where the source really lies.
	vfs::HardLinkData link{"@links/original", dir / "linked"};
	EXPECT_TRUE(device.ExtensionCtl(vfs::HardLinkCtl, &link, sizeof(link)));
	struct stat a{}, b{};
	stat((dir / "original").c_str(), &a);
	stat((dir / "linked").c_str(), &b);
	// Equal inodes show that both names are one file; a copy would have an inode of its own.
	EXPECT_EQ(a.st_ino, b.st_ino);

	// The link exists by now, and asking for it again still succeeds.
	EXPECT_TRUE(device.ExtensionCtl(vfs::HardLinkCtl, &link, sizeof(link)));
	vfs::HardLinkData missing{"@links/missing", dir / "other"};
	EXPECT_FALSE(device.ExtensionCtl(vfs::HardLinkCtl, &missing, sizeof(missing)));
	// The checks above are EXPECT, not ASSERT, so that a failure still reaches this line and the
	// prefix does not stay mounted for later tests.
	vfs::Unmount("@links/");
}

TEST(LocalDevice, WithARootRefusesPathsOutsideIt)
{
	ScratchFolder dir("vfs-test");
	dir.Write("inside", "in");
	vfs::LocalDevice device(dir / "");
	// The sibling path starts with the folder's own name, so a match has to end at a folder
	// boundary. The last path goes into sub and up twice, which ends beside the root.
	for (const std::string& path : {dir / "../escape", std::string("/etc/passwd"), dir.Path() + "-sibling/x",
	                                 dir / "sub/../../x"})
	{
		EXPECT_EQ(device.Open(path, true), Device::InvalidHandle) << path;
		EXPECT_EQ(device.GetAttributes(path), vfs::kAttributesMissing) << path;
		EXPECT_EQ(device.Create(path), Device::InvalidHandle) << path;
	}
	// Dots that stay inside the root are allowed. No folder sub exists, so the path must be
	// reduced to "inside" before the system sees it.
	auto handle = device.Open(dir / "./sub/../inside", true);
	EXPECT_NE(handle, Device::InvalidHandle);
	device.Close(handle);
}

TEST(LocalDevice, RelativeDeviceOverItCannotEscapeTheResourceFolder)
{
	ScratchFolder dir("vfs-test");
	dir.Write("secret", "s");
	std::filesystem::create_directory(dir / "res");
	dir.Write("res/client.lua", "print()");
	auto device = MakeRef<vfs::RelativeDevice>(fwRefContainer<Device>(new vfs::LocalDevice()), dir / "res/");
	vfs::Mount(device, "@res/");

	EXPECT_TRUE(vfs::OpenRead("@res/client.lua"));
	// The file secret does exist one level up, so the refusal comes from the path and not from a
	// missing file.
	EXPECT_FALSE(vfs::OpenRead("@res/../secret"));
	EXPECT_FALSE(vfs::OpenRead("@res/x/../../secret"));
	EXPECT_FALSE(vfs::OpenRead("@res/" + dir.Path() + "/secret"));
	vfs::Unmount("@res/");
}

TEST(LocalDevice, RefusesHandlesOfOtherDevices)
{
	ScratchFolder dir("vfs-test");
	dir.Write("f", "x");
	vfs::LocalDevice device;
	char byte;
	// A small slot index, as an archive device hands out.
	EXPECT_EQ(device.Read(3, &byte, 1), Device::InvalidSize);
	EXPECT_EQ(device.Seek(3, 0, Device::kSeekBegin), Device::InvalidSize);
	// The explicit THandle picks the overload that takes a handle.
	EXPECT_EQ(device.GetLength(Device::THandle{3}), Device::InvalidSize);
	EXPECT_FALSE(device.Close(3));
	EXPECT_FALSE(vfs::LocalDevice::IsLocalHandle(Device::InvalidHandle));
}

TEST(LocalDevice, ListingsRefuseClosedMadeUpAndForeignHandles)
{
	ScratchFolder dir("vfs-test");
	dir.Write("f", "x");
	vfs::LocalDevice device;
	vfs::FindData data;
	auto closed = device.FindFirst(dir.Path(), &data);
	ASSERT_NE(closed, Device::InvalidHandle);
	device.FindClose(closed);
	auto file = device.Open(dir / "f", true);
	// Opened after the first listing was closed: if its handle value were given out again, the
	// closed handle below would count as valid.
	auto open = device.FindFirst(dir.Path(), &data);

	const Device::THandle refused[] = {closed, 0, 3, reinterpret_cast<uintptr_t>(&data), file, open + 1,
	                                   Device::InvalidHandle};
	for (auto handle : refused)
	{
		EXPECT_FALSE(device.FindNext(handle, &data)) << std::hex << handle;
		// FindClose reports nothing, so the reads after the loop are what show that these calls
		// closed neither the open listing nor the file.
		device.FindClose(handle);
	}
	// The open listing and file were left alone by all of that.
	EXPECT_TRUE(device.FindNext(open, &data));
	char byte;
	EXPECT_EQ(device.Read(file, &byte, 1), 1u);
	device.FindClose(open);
	device.Close(file);
}

TEST(LocalDeviceDeathTest, ProgrammingErrorsAreFatal)
{
	vfs::LocalDevice device;
	char byte = 0;
	// EXPECT_DEATH runs the statement in a child process and matches the text against its error
	// output, so this process carries on. InvalidHandle is fatal here, while an unknown handle
	// such as 3 merely gives InvalidSize.
	EXPECT_DEATH(device.Read(Device::InvalidHandle, &byte, 1), "handle != Device::InvalidHandle");
	EXPECT_DEATH(device.WriteBulk(0, 0, &byte, 1), "Not implemented!");
}
