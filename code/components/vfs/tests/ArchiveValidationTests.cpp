// Crafted archives: every table value that comes from the file is checked
// when the archive is opened, and damaged data is a read error. The images
// are the generated fixtures with bytes changed, served from memory.

#include "ArchiveFixtures.h"
#include "VFSMemoryRegion.h"
#include "VFSRagePackfile.h"
#include "VFSRagePackfile7.h"
#include "VFSZipFile.h"

#include <cstring>
#include <functional>
#include <memory>

using vfs::Device;

namespace
{
// A fixture image, changed, then registered as a memory region.
struct Image
{
	// The archive is changed through this buffer and Path() registers it, so every Put or resize
	// has to come before Path(). It is declared ahead of region so that the region is destroyed
	// first.
	std::string bytes;
	std::unique_ptr<vfs::MemoryRegion> region;

	explicit Image(const std::string& fixture) : bytes(ReadFileBytes(FixturePath(fixture))) {}

	// Overwrites four bytes in place, in the byte order of the host. memcpy allows any alignment,
	// but the string does not grow, so the whole value has to lie inside bytes.
	void Put32(size_t offset, uint32_t value) { std::memcpy(&bytes[offset], &value, 4); }
	void Put64(size_t offset, uint64_t value) { std::memcpy(&bytes[offset], &value, 8); }
	uint64_t Get64(size_t offset) const
	{
		uint64_t value;
		std::memcpy(&value, &bytes[offset], 8);
		return value;
	}

	// Registers the bytes at their current size, which is how a case that shortens the image
	// presents a cut file. Another call replaces the region with a new one.
	const std::string& Path()
	{
		region = std::make_unique<vfs::MemoryRegion>(bytes.data(), bytes.size());
		return region->GetPath();
	}
};

using Change = std::function<void(Image&)>;

// Both constants give the offset of the root's entry. Entries are 16 bytes in both formats, so
// adding 16 gives entry 1, and the cases add the offset of a field to that.
constexpr size_t kRpf2Toc = 2048;
constexpr size_t kRpf7Entries = 16;
}

TEST(ArchiveValidation, RefusesCraftedRpf2Tables)
{
	struct Case
	{
		const char* name;
		Change change;
		const char* error; // the start of the error text
	};
	// The header cases change the table size at 4, the entry count at 8 and the cipher field at
	// 16. In an entry, the word at 0 is the name offset, at 4 the size or child count, and at 8
	// the position, whose top bit marks a directory. 0x10000000 entries of 16 bytes are exactly
	// 2^32 bytes, which a 32-bit product would wrap to 0, so the bound has to be checked without
	// that overflow.
	const Case cases[] = {
		{"wrong magic", [](Image& i) { i.Put32(0, 0x12345678); }, "Invalid magic"},
		{"enciphered", [](Image& i) { i.Put32(16, 1); }, "Found encrypted RPF2"},
		{"cut inside the header", [](Image& i) { i.bytes.resize(10); }, "ReadBulk of header failed"},
		{"no entries", [](Image& i) { i.Put32(8, 0); }, "Invalid table of contents"},
		{"more entries than the table holds", [](Image& i) { i.Put32(8, 0x10000000); }, "Invalid table of contents"},
		{"table larger than the file", [](Image& i) { i.Put32(4, 0xFFFFFFF0); }, "Invalid table of contents"},
		{"table cut off", [](Image& i) { i.bytes.resize(kRpf2Toc + 20); }, "Invalid table of contents"},
		{"name outside the name table", [](Image& i) { i.Put32(kRpf2Toc + 16, 0x7FFFFFFF); },
		 "Invalid table of contents"},
		{"children outside the table", [](Image& i) { i.Put32(kRpf2Toc + 8, 0x80000000 | 0x7FFFFFF0); },
		 "Invalid table of contents"},
		{"child count past the table", [](Image& i) { i.Put32(kRpf2Toc + 4, 0xFFFFFFFF); },
		 "Invalid table of contents"},
		{"root is a file", [](Image& i) { i.Put32(kRpf2Toc + 8, 0); }, "Invalid table of contents"},
		{"file data past the end", [](Image& i) { i.Put32(kRpf2Toc + 16 + 8, 0x7FFFFF00); },
		 "Invalid table of contents"},
		{"file size past the end", [](Image& i) { i.Put32(kRpf2Toc + 16 + 4, 0xFFFFFFFF); },
		 "Invalid table of contents"},
	};
	for (const auto& c : cases)
	{
		// A fresh image for each case keeps one change from hiding behind another.
		Image image("rpf2.rpf");
		c.change(image);
		auto device = MakeRef<vfs::RagePackfile>();
		std::string error;
		EXPECT_FALSE(device->OpenArchive(image.Path(), &error)) << c.name;
		// rfind with start 0 can match only at the beginning, so this is a prefix test; the rest
		// of the message may vary.
		EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
		device->SetPathPrefix("x/");
		// A device that refused its archive must still answer calls. a.txt exists in the unchanged
		// fixture, so a valid handle here would mean that some of the refused table was kept.
		EXPECT_EQ(device->Open("x/a.txt", true), Device::InvalidHandle) << c.name;
	}
}

TEST(ArchiveValidation, RefusesCraftedRpf7Tables)
{
	// Header words are the entry count at 4, the length of the names at 8 and the cipher at 12. An
	// entry starts with a 64-bit word: name offset in bits 0 to 15, stored size in 16 to 39, data
	// block in 40 to 62. OR raises one field and leaves the others as they were. Block 0x7FFFF0
	// times 512 is 4294959104, far past the end of the fixture. For a directory, the words at 8
	// and 12 are the first child and the child count.
	const std::pair<const char*, Change> cases[] = {
		{"wrong magic", [](Image& i) { i.Put32(0, 0x12345678); }},
		{"enciphered", [](Image& i) { std::memcpy(&i.bytes[12], "AES\0", 4); }},
		{"cut inside the header", [](Image& i) { i.bytes.resize(12); }},
		{"no entries", [](Image& i) { i.Put32(4, 0); }},
		{"entries larger than the file", [](Image& i) { i.Put32(4, 0x0FFFFFFF); }},
		{"names larger than the file", [](Image& i) { i.Put32(8, 0xFFFFFFF0); }},
		{"tables cut off", [](Image& i) { i.bytes.resize(kRpf7Entries + 40); }},
		{"name outside the name table", [](Image& i) { i.Put64(kRpf7Entries + 16, i.Get64(kRpf7Entries + 16) | 0xFFFF); }},
		{"children outside the table", [](Image& i) { i.Put32(kRpf7Entries + 8, 0xFFFFFFF0); }},
		{"child count past the table", [](Image& i) { i.Put32(kRpf7Entries + 12, 0xFFFFFFFF); }},
		{"root is a file", [](Image& i) { i.Put64(kRpf7Entries, 0); }},
		{"data past the end",
		 [](Image& i) { i.Put64(kRpf7Entries + 16, i.Get64(kRpf7Entries + 16) | (0x7FFFF0ull << 40)); }},
		{"stored size past the end",
		 [](Image& i) { i.Put64(kRpf7Entries + 16, i.Get64(kRpf7Entries + 16) | (0xFFFFFFull << 16)); }},
	};
	for (const auto& [name, change] : cases)
	{
		Image image("rpf7.rpf");
		change(image);
		auto device = MakeRef<vfs::RagePackfile7>();
		EXPECT_FALSE(device->OpenArchive(image.Path(), false)) << name;
		device->SetPathPrefix("x/");
		EXPECT_EQ(device->Open("x/stored.txt", true), Device::InvalidHandle) << name;
	}
}

TEST(ArchiveValidation, CorruptCompressedRpf7EntryIsAReadError)
{
	// Entry 1 is compressed.txt, the first child of the root.
	Image intact("rpf7.rpf");
	uint64_t packed = intact.Get64(kRpf7Entries + 16);
	// Data positions are counted in 512-byte blocks. The mask keeps 23 bits, so the resource flag
	// in bit 63 does not get into the offset.
	size_t dataOffset = static_cast<size_t>((packed >> 40) & 0x7FFFFF) * 512;

	Image garbled("rpf7.rpf");
	// The first 40 bytes stay whole, so the stream begins as valid data and breaks further on.
	std::memset(&garbled.bytes[dataOffset + 40], 0xFF, 64);
	Image cutShort("rpf7.rpf");
	// Clears the 24-bit stored size and sets it to 300, so the compressed stream ends early
	// although the entry still promises 100000 bytes.
	cutShort.Put64(kRpf7Entries + 16, (packed & ~(0xFFFFFFull << 16)) | (300ull << 16));

	// Pointers are used because Image holds a unique_ptr and cannot be copied into the list.
	for (Image* image : {&garbled, &cutShort})
	{
		auto device = MakeRef<vfs::RagePackfile7>();
		// The tables are still consistent in both images, so opening succeeds and the damage shows
		// only when the entry is inflated.
		ASSERT_TRUE(device->OpenArchive(image->Path(), false));
		device->SetPathPrefix("x/");
		auto handle = device->Open("x/compressed.txt", true);
		ASSERT_NE(handle, Device::InvalidHandle);
		std::string data = ReadInPieces(*device, handle, 4096);
		EXPECT_LT(data.size(), 100000u);
		char byte;
		// The error has to stay. A 0 here would look like a normal end of file and pass off the
		// short data as complete.
		EXPECT_EQ(device->Read(handle, &byte, 1), Device::InvalidSize);
		// Reaching 99999 means inflating through the damaged part, so the seek fails as well.
		EXPECT_EQ(device->Seek(handle, 99999, Device::kSeekBegin), Device::InvalidSize);
		EXPECT_TRUE(device->Close(handle));
	}
}

TEST(ArchiveValidation, DamagedZipArchivesAreRefusedOrFailToRead)
{
	Image cut("archive.zip");
	// A zip is found through the end of central directory record, 22 bytes long when it has no
	// comment, so losing 30 bytes takes it away.
	cut.bytes.resize(cut.bytes.size() - 30);
	auto refused = MakeRef<vfs::ZipFile>();
	EXPECT_FALSE(refused->OpenArchive(cut.Path()));

	// Deflated bytes of big.txt overwritten: reading it fails, others still read.
	Image garbled("archive.zip");
	// The first match is the name in the local header, because the central directory, which
	// repeats the names, follows all file data.
	size_t name = garbled.bytes.find("big.txt");
	ASSERT_NE(name, std::string::npos);
	// The fixed part of a local header is 30 bytes and the name comes straight after it. The
	// length of the extra field is at offset 28 of that part.
	size_t header = name - 30;
	uint16_t extra;
	std::memcpy(&extra, &garbled.bytes[header + 28], 2);
	// The data follows the 7 characters of the name and the extra field.
	size_t data = name + 7 + extra;
	std::memset(&garbled.bytes[data + 100], 0xFF, 200);
	// The local header of ten.txt loses its signature: its open fails.
	size_t ten = garbled.bytes.find("ten.txt");
	garbled.Put32(ten - 30, 0);

	auto device = MakeRef<vfs::ZipFile>();
	// The central directory was not touched, so the archive still opens and lists both damaged
	// files.
	ASSERT_TRUE(device->OpenArchive(garbled.Path()));
	device->SetPathPrefix("z/");
	auto handle = device->Open("z/big.txt", true);
	ASSERT_NE(handle, Device::InvalidHandle);
	std::string text = ReadInPieces(*device, handle, 4096);
	EXPECT_LT(text.size(), 100000u);
	char byte;
	EXPECT_EQ(device->Read(handle, &byte, 1), Device::InvalidSize);
	device->Close(handle);

	EXPECT_EQ(device->Open("z/ten.txt", true), Device::InvalidHandle);
	auto next = device->Open("z/lib/a.lua", true);
	// Handle 0 is free again only if big.txt's handle was released by Close and the failed open of
	// ten.txt did not keep one.
	EXPECT_EQ(next, 0u);
	EXPECT_EQ(ReadInPieces(*device, next, 100), Expected("zip", "lib/a.lua"));
	device->Close(next);
}
