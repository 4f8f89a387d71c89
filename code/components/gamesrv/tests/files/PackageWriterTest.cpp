// Packages written by the writer, read back through the file system's own
// RPF7 device: the same names, folders and bytes, compressed or not.

#include "GamesrvTestSupport.h"
#include "files/PackageWriter.h"

#include "VFSManager.h"
#include "VFSMemoryRegion.h"
#include "VFSRagePackfile7.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>

namespace
{
using ky::files::CheckPackageNames;
using ky::files::PackageInput;
using ky::files::WritePackage;

// A file that can't be opened reads as an empty string, so a missing package shows up in the
// checks on its bytes.
std::string ReadFile(const std::filesystem::path& path)
{
	std::ifstream file(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(file), {});
}

// The fixed seed gives the same bytes in each run, and noise like this doesn't get smaller when
// deflated.
std::string RandomBytes(size_t size)
{
	std::mt19937 generator(7);
	std::string bytes(size, '\0');
	for (char& c : bytes)
	{
		c = static_cast<char>(generator());
	}
	return bytes;
}

// A missing entry returns a marker, because an empty string is the right answer for an empty file
// such as empty.txt.
std::string ReadEntry(vfs::Device& device, const std::string& path)
{
	auto handle = device.Open(path, true);
	if (handle == vfs::Device::InvalidHandle)
	{
		return "<missing>";
	}
	std::string data;
	// Smaller than some entries on purpose: client/main.lua has 5012 bytes and takes at least six
	// reads, so reading on from the middle of an entry is tested too.
	std::string buffer(1000, '\0');
	for (;;)
	{
		size_t count = device.Read(handle, buffer.data(), buffer.size());
		// A read error ends the loop like the end of the file does; the caller sees it as content
		// that is too short.
		if (count == 0 || count == vfs::Device::InvalidSize)
		{
			break;
		}
		data.append(buffer, 0, count);
	}
	device.Close(handle);
	return data;
}

// Every file below the path, by full name, as the device lists them.
void ListFiles(vfs::Device& device, const std::string& folder, std::vector<std::string>& names)
{
	// The folder must end in a slash, as names are appended to it directly; the recursion adds one
	// for each subfolder.
	vfs::FindData data;
	auto handle = device.FindFirst(folder, &data);
	if (handle == vfs::Device::InvalidHandle)
	{
		return;
	}
	do
	{
		if (data.name.empty())
		{
			// An empty folder lists itself.
			continue;
		}
		std::string path = folder + data.name;
		if (data.attributes & 0x10)
		{
			ListFiles(device, path + "/", names);
		}
		else
		{
			names.push_back(path);
		}
	} while (device.FindNext(handle, &data));
	device.FindClose(handle);
}

TEST(PackageWriter, ReadsBackThroughTheFileSystemsDevice)
{
	ky::test::ScratchFolder folder;
	// The set covers text that compresses, noise, an empty file, nested folders and a capital
	// letter, which sorts before the small ones in byte order.
	std::map<std::string, std::string> files = {
		{"kymanifest.lua", "client_script 'client/main.lua'\n"},
		{"client/main.lua", std::string(5000, 'a') + "print('hi')\n"},
		{"client/b.lua", "return 1\n"},
		{"html/index.html", "<p>hi</p>"},
		{"html/img/noise.bin", RandomBytes(70000)},
		{"empty.txt", ""},
		{"Zeta.txt", "capital letters sort first"},
	};
	folder.Write(files);
	std::vector<PackageInput> inputs;
	for (const auto& [name, bytes] : files)
	{
		inputs.push_back({name, (folder.Path() / name).string()});
	}
	std::string package = (folder.Path() / "resource.rpf").string();
	ASSERT_TRUE(WritePackage(package, inputs));

	std::string bytes = ReadFile(package);
	// The size bound further down proves the deflating: it allows 70000 + 4096 = 74096 bytes,
	// while the noise and main.lua stored as they are would already take 70000 + 5012 = 75012.
	EXPECT_EQ(bytes.size() % 512, 0u);
	EXPECT_EQ(bytes.substr(12, 4), "OPEN");
	// Text that compresses is stored deflated, noise as it is.
	EXPECT_LT(bytes.size(), 70000u + 8 * 512u);

	// Declared before the device, so it is still there when the device that reads from it is
	// destroyed.
	vfs::MemoryRegion region(bytes.data(), bytes.size());
	auto device = MakeRef<vfs::RagePackfile7>();
	ASSERT_TRUE(device->OpenArchive(region.GetPath(), false));
	device->SetPathPrefix("pkg:/");
	for (const auto& [name, content] : files)
	{
		EXPECT_EQ(ReadEntry(*device, "pkg:/" + name), content) << name;
	}
	std::vector<std::string> listed;
	ListFiles(*device, "pkg:/", listed);
	std::vector<std::string> expected;
	for (const auto& [name, content] : files)
	{
		expected.push_back("pkg:/" + name);
	}
	// Only the listing needs sorting: expected comes from a map and is in order already, and the
	// shared prefix doesn't change that.
	std::sort(listed.begin(), listed.end());
	EXPECT_EQ(listed, expected);
}

TEST(PackageWriter, RefusesNamesThatCannotBeInAnArchive)
{
	ky::test::ScratchFolder folder;
	folder.Write({{"a.lua", "x"}});
	std::string source = (folder.Path() / "a.lua").string();
	std::string package = (folder.Path() / "out.rpf").string();
	// The first five cases have a readable source, so only their names can be the reason: a step
	// upwards, an empty folder name, an empty name, a duplicate, and "a" as both file and folder.
	// In the last the name is fine and the source is missing.
	const std::vector<std::vector<PackageInput>> cases = {
		{{"../a.lua", source}},
		{{"dir//a.lua", source}},
		{{"", source}},
		{{"a.lua", source}, {"a.lua", source}},
		{{"a", source}, {"a/b.lua", source}},
		{{"missing.lua", (folder.Path() / "missing.lua").string()}},
	};
	for (const auto& inputs : cases)
	{
		EXPECT_FALSE(WritePackage(package, inputs)) << inputs.front().archiveName;
	}
}

TEST(PackageWriter, RefusesMoreNamesThanTheNameOffsetsReach)
{
	ky::test::ScratchFolder folder;
	folder.Write({{"a.lua", "x"}});
	std::string source = (folder.Path() / "a.lua").string();
	// 16-bit offsets reach 64 KiB of names.
	std::vector<PackageInput> inputs;
	// Each name has 38 characters, so 3000 take 114000 bytes, well past 65536, and the 1000 kept
	// later take 38000, which fits. They may share one source since only archive names must
	// differ.
	for (int i = 0; i < 3000; ++i)
	{
		inputs.push_back({fmt::format("file-with-a-rather-long-name-{:05}.lua", i), source});
	}
	auto written = WritePackage((folder.Path() / "out.rpf").string(), inputs);
	ASSERT_FALSE(written);
	EXPECT_NE(written.error().find("too long"), std::string::npos);
	// The names alone tell, before any file is read.
	auto names = [&inputs] {
		// Reads inputs through the reference at each call, so after the resize it returns the 1000
		// names that are left.
		std::vector<std::string> list;
		for (const PackageInput& input : inputs)
		{
			list.push_back(input.archiveName);
		}
		return list;
	};
	auto checked = CheckPackageNames(names());
	ASSERT_FALSE(checked);
	// Both functions must refuse with the same text, so a caller that checks names early reports
	// what the writer would have.
	EXPECT_EQ(checked.error(), written.error());
	inputs.resize(1000);
	EXPECT_TRUE(WritePackage((folder.Path() / "out.rpf").string(), inputs));
	EXPECT_TRUE(CheckPackageNames(names()));
	EXPECT_FALSE(CheckPackageNames({"a.lua", "a.lua"}));
}

TEST(PackageWriter, WritesAnEmptyPackage)
{
	ky::test::ScratchFolder folder;
	std::string package = (folder.Path() / "resource.rpf").string();
	// No inputs is a valid package and not an error: the device has to open it and find an empty
	// root.
	ASSERT_TRUE(WritePackage(package, {}));
	std::string bytes = ReadFile(package);
	vfs::MemoryRegion region(bytes.data(), bytes.size());
	auto device = MakeRef<vfs::RagePackfile7>();
	ASSERT_TRUE(device->OpenArchive(region.GetPath(), false));
	std::vector<std::string> listed;
	device->SetPathPrefix("pkg:/");
	ListFiles(*device, "pkg:/", listed);
	EXPECT_TRUE(listed.empty());
}
}
