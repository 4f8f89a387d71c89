/*
 * Opens RPF7 archives from disk, from memory and from inside another archive, and compares what
 * the device returns with the known contents. Most tests mount a generated fixture under a prefix
 * and then read through the manager or call the device directly. One builds its archive byte by
 * byte, so that the meaning of each entry field can be tested apart from the fixture generator.
 * The signing test sets a callback that all RagePackfile7 objects share, so it has to clear it
 * again.
 */
#include "ArchiveFixtures.h"
#include "VFSMemoryRegion.h"
#include "VFSRagePackfile7.h"

#include <zlib.h>

#include <vector>

using vfs::Device;

namespace
{
// Uses EXPECT because the ASSERT macros return without a value and so work only in void functions.
// The device is therefore returned even if opening failed.
fwRefContainer<vfs::RagePackfile7> OpenRpf7(const std::string& archive, bool requireSigned = false)
{
	auto device = MakeRef<vfs::RagePackfile7>();
	EXPECT_TRUE(device->OpenArchive(archive, requireSigned)) << archive;
	return device;
}

const char* const kEntries[] = {"stored.txt", "compressed.txt", "random.bin", "model.ydr", "dir/sub/deep.txt"};

// Window bits of -15 give a bare deflate stream with no zlib header or checksum, the form in which
// the entries are stored.
std::string RawDeflate(const std::string& data)
{
	z_stream stream{};
	EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
	// deflateBound gives the largest possible result, so a single call with Z_FINISH is enough to
	// reach Z_STREAM_END. The spare bytes are cut off afterwards.
	std::string out(deflateBound(&stream, data.size()), '\0');
	stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
	stream.avail_in = static_cast<uInt>(data.size());
	stream.next_out = reinterpret_cast<Bytef*>(out.data());
	stream.avail_out = static_cast<uInt>(out.size());
	EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
	out.resize(stream.total_out);
	deflateEnd(&stream);
	return out;
}

// An archive laid out by hand, field by field: a root directory with a
// compressed resource, a compressed file and a file stored plain, each file's
// data in a 512-byte block of its own.
struct HandMadeArchive
{
	// The entry has no version field. The version 0x53 expected below consists of the top hex
	// digits of these two words, 5 and then 3.
	static constexpr uint32_t kSystemFlags = 0x50000000;
	static constexpr uint32_t kGraphicsFlags = 0x30000000;

	std::string resource = std::string(3000, 'r') + "end of the resource";
	std::string packed = std::string(2000, 'p') + "end of the packed file";
	std::string plain = "stored as it is";
	// Members are initialised in the order of their declaration, so the plain contents have to
	// stay above the compressed copies made from them.
	std::string storedResource = RawDeflate(resource);
	std::string storedPacked = RawDeflate(packed);
	std::string bytes;

	HandMadeArchive()
	{
		// The explicit length is needed because the text contains zero bytes. The names start at
		// 1, 11 and 22, since "model.ydr" takes 10 bytes with its terminator and "packed.txt" 11;
		// "plain.txt" ends the table at 32.
		const std::string names("\0model.ydr\0packed.txt\0plain.txt\0", 32);
		auto put32 = [this](uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
		auto entry = [&](uint64_t nameOffset, uint64_t storedSize, uint64_t block, bool isResource, uint32_t word8,
		                 uint32_t word12) {
			// Name offset in bits 0 to 15, stored size in 16 to 39, block in 40 to 62, resource
			// flag in 63. The parameters are 64 bits wide so that the shifts by 16 and 40 lose
			// nothing.
			uint64_t packedWord = nameOffset | storedSize << 16 | block << 40 | uint64_t(isResource) << 63;
			bytes.append(reinterpret_cast<const char*>(&packedWord), 8);
			put32(word8);
			put32(word12);
		};
		put32(0x52504637);
		put32(4);
		put32(static_cast<uint32_t>(names.size()));
		put32(0x4E45504F);
		// Block 0x7FFFFF marks a directory. Its last two words then mean that the children start
		// at entry 1 and that there are 3 of them.
		entry(0, 0, 0x7FFFFF, false, 1, 3);
		// For a resource, the last two words hold the flags, so the inflated size is not recorded
		// anywhere.
		entry(1, storedResource.size(), 1, true, kSystemFlags, kGraphicsFlags);
		entry(11, storedPacked.size(), 8, false, static_cast<uint32_t>(packed.size()), 0);
		// A stored size of 0 means that the data is not compressed, and the third field gives its
		// real length.
		entry(22, 0, 16, false, static_cast<uint32_t>(plain.size()), 0);
		bytes += names;
		for (auto [block, data] : {std::pair{1, &storedResource}, std::pair{8, &storedPacked}, std::pair{16, &plain}})
		{
			// The header, four entries and names take 16 + 64 + 32 = 112 bytes and fit before
			// block 1. The check matters because resize would silently cut data that ran into the
			// next block; the resource, for example, has blocks 1 to 7, or 3584 bytes.
			EXPECT_LE(bytes.size(), block * 512u);
			bytes.resize(block * 512, '\0');
			bytes += *data;
		}
	}
};
}

TEST(RagePackfile7, ResourcesAreInflatedAndLengthsComeFromTheirFields)
{
	// Has to outlive the region and the mount, which serve its bytes.
	HandMadeArchive archive;
	vfs::MemoryRegion region(archive.bytes.data(), archive.bytes.size());
	ScopedMount mount(OpenRpf7(region.GetPath()), "hand/");
	auto& device = *mount.device;

	auto handle = device.Open("hand/model.ydr", true);
	ASSERT_NE(handle, Device::InvalidHandle);
	EXPECT_EQ(ReadInPieces(device, handle, 7), archive.resource);
	// Reads of a resource stop at its system flags, not at a size: the end
	// of its stream comes first, and reads there give 0.
	char buffer[4];
	EXPECT_EQ(device.Read(handle, buffer, 4), 0u);
	EXPECT_EQ(device.GetLength(handle), HandMadeArchive::kSystemFlags);
	// Inflating only goes forward, so a seek back from the end has to start the stream again and
	// skip 10 bytes.
	EXPECT_EQ(device.Seek(handle, 10, Device::kSeekBegin), 10u);
	ASSERT_EQ(device.Read(handle, buffer, 4), 4u);
	EXPECT_EQ(std::string(buffer, 4), archive.resource.substr(10, 4));
	device.Close(handle);
	EXPECT_EQ(ReadThroughManager("hand/model.ydr"), archive.resource);

	handle = device.Open("hand/packed.txt", true);
	EXPECT_EQ(ReadInPieces(device, handle, 1000), archive.packed);
	device.Close(handle);
	EXPECT_EQ(ReadThroughManager("hand/plain.txt"), archive.plain);

	// The length asked for by path and the one in a listing come from different fields. packed.txt
	// has 2022 bytes by path but is listed with its compressed size, and plain.txt is listed as 0
	// because its stored size is 0.
	struct Length
	{
		const char* name;
		size_t ofPath;
		uint64_t listed;
	};
	const Length lengths[] = {
		{"model.ydr", archive.storedResource.size(), archive.storedResource.size()},
		{"packed.txt", archive.packed.size(), archive.storedPacked.size()},
		{"plain.txt", archive.plain.size(), 0},
	};
	vfs::FindData data;
	auto find = device.FindFirst("hand/", &data);
	ASSERT_NE(find, Device::InvalidHandle);
	// FindFirst has already filled in the first entry, so the loop checks before it advances. It
	// depends on the children being listed in table order.
	for (const auto& length : lengths)
	{
		EXPECT_EQ(data.name, length.name);
		EXPECT_EQ(data.length, length.listed) << length.name;
		EXPECT_EQ(device.GetLength(std::string("hand/") + length.name), length.ofPath) << length.name;
		device.FindNext(find, &data);
	}
	device.FindClose(find);

	vfs::ResourceFlagsData flags{"hand/model.ydr", 0, 0, 0};
	ASSERT_TRUE(device.ExtensionCtl(vfs::ResourceFlagsCtl, &flags, 0));
	EXPECT_EQ(flags.version, 0x53u);
}

TEST(RagePackfile7, ReadsStoredCompressedAndResourceEntriesFromDiskAndMemory)
{
	std::string image = ReadFileBytes(FixturePath("rpf7.rpf"));
	vfs::MemoryRegion region(image.data(), image.size());

	for (const std::string& archive : {FixturePath("rpf7.rpf"), region.GetPath()})
	{
		ScopedMount mount(OpenRpf7(archive), "seven/");
		for (const char* path : kEntries)
		{
			EXPECT_EQ(ReadThroughManager(std::string("seven/") + path), Expected("rpf7", path)) << archive << path;
		}
	}
}

TEST(RagePackfile7, ReadsCompressedEntriesInSmallPieces)
{
	ScopedMount mount(OpenRpf7(FixturePath("rpf7.rpf")), "seven/");
	for (const char* path : {"compressed.txt", "random.bin"})
	{
		auto handle = mount.device->Open(std::string("seven/") + path, true);
		ASSERT_NE(handle, Device::InvalidHandle);
		// Pieces of 10 bytes make 10000 reads for each entry, so the state of the inflater has to
		// carry over correctly from one call to the next.
		std::string data = ReadInPieces(*mount.device, handle, 10);
		EXPECT_EQ(data.size(), 100000u) << path;
		EXPECT_EQ(data, Expected("rpf7", path)) << path;
		mount.device->Close(handle);
	}
}

TEST(RagePackfile7, ReadsAnArchiveNestedInsideAnother)
{
	ScopedMount outer(OpenRpf7(FixturePath("rpf7.rpf")), "outer7/");
	// The path of the inner archive goes through the outer mount. Declaring it second means it is
	// taken down first, while the outer one still works.
	ScopedMount inner(OpenRpf7("outer7/inner.rpf"), "inner7/");
	EXPECT_EQ(ReadThroughManager("inner7/inner.txt"), Expected("rpf7-inner", "inner.txt"));
}

TEST(RagePackfile7, SeeksInCompressedEntriesFromAllThreeOrigins)
{
	ScopedMount mount(OpenRpf7(FixturePath("rpf7.rpf")), "seven/");
	auto& device = *mount.device;
	const std::string expected = Expected("rpf7", "compressed.txt");
	auto handle = device.Open("seven/compressed.txt", true);

	struct Case
	{
		int64_t offset;
		int origin;
		size_t position;
	};
	// The cases depend on their order, as a move from the current position starts where the case
	// before it ended: 10, then 20000 further is 20010, then 10 back is 20000. Targets outside the
	// file are clamped, 100010 to 100000 and -5 to 0.
	const Case cases[] = {
		{50, Device::kSeekBegin, 50},         {10, Device::kSeekBegin, 10},     {20000, Device::kSeekCurrent, 20010},
		{-10, Device::kSeekCurrent, 20000},   {4, Device::kSeekEnd, 99996},     {0, Device::kSeekEnd, 100000},
		{100010, Device::kSeekBegin, 100000}, {-5, Device::kSeekBegin, 0},      {77777, Device::kSeekBegin, 77777},
	};
	for (const auto& c : cases)
	{
		ASSERT_EQ(device.Seek(handle, c.offset, c.origin), c.position) << c.offset << " from " << c.origin;
		char buffer[16];
		size_t count = device.Read(handle, buffer, sizeof(buffer));
		// Near the end fewer bytes are left: at 99996 only 4 can be read.
		size_t want = std::min<size_t>(16, expected.size() - c.position);
		ASSERT_EQ(count, want);
		EXPECT_EQ(std::string(buffer, count), expected.substr(c.position, want));
		// Undoes the read, so that the next relative seek starts from c.position and not up to 16
		// bytes later.
		device.Seek(handle, static_cast<int64_t>(c.position), Device::kSeekBegin);
	}
	EXPECT_EQ(device.Seek(handle, 0, 5), Device::InvalidSize);
	device.Close(handle);
}

TEST(RagePackfile7, SeeksInStoredEntries)
{
	ScopedMount mount(OpenRpf7(FixturePath("rpf7.rpf")), "seven/");
	auto& device = *mount.device;
	auto handle = device.Open("seven/stored.txt", true);
	size_t size = Expected("rpf7", "stored.txt").size();
	EXPECT_EQ(device.Seek(handle, 4, Device::kSeekEnd), size - 4);
	// From 4 bytes before the end, 100 forward is clamped to the size, and reading there gives 0,
	// not an error.
	EXPECT_EQ(device.Seek(handle, 100, Device::kSeekCurrent), size);
	char byte;
	EXPECT_EQ(device.Read(handle, &byte, 1), 0u);
	device.Close(handle);
}

TEST(RagePackfile7, LengthsListingsAndLookups)
{
	ScopedMount mount(OpenRpf7(FixturePath("rpf7.rpf")), "seven/");
	auto& device = *mount.device;
	EXPECT_EQ(device.GetLength(std::string("seven/compressed.txt")), 100000u);
	// Checked first because two failed lookups would both give InvalidSize and pass the comparison
	// below.
	EXPECT_NE(device.GetLength(std::string("seven/MODEL.YDR")), Device::InvalidSize);
	EXPECT_EQ(device.GetLength(std::string("seven/MODEL.YDR")), device.GetLength(std::string("seven/model.ydr")));
	EXPECT_EQ(device.GetLength(std::string("seven/missing")), Device::InvalidSize);
	EXPECT_EQ(device.Open("seven/stored.txt", false), Device::InvalidHandle);

	vfs::FindData data;
	auto find = device.FindFirst("seven/stored.txt", &data);
	ASSERT_NE(find, Device::InvalidHandle);
	EXPECT_EQ(data.name, "stored.txt");
	EXPECT_FALSE(device.FindNext(find, &data));
	device.FindClose(find);

	// An empty directory is listed as one entry, itself, so the search succeeds but has no next
	// result.
	find = device.FindFirst("seven/empty/", &data);
	ASSERT_NE(find, Device::InvalidHandle);
	EXPECT_EQ(data.name, "empty");
	EXPECT_NE(data.attributes & vfs::kAttributeDirectory, 0u);
	EXPECT_FALSE(device.FindNext(find, &data));
	device.FindClose(find);

	find = device.FindFirst("seven/", &data);
	std::vector<std::string> names{data.name};
	while (device.FindNext(find, &data))
	{
		names.push_back(data.name);
	}
	device.FindClose(find);
	EXPECT_EQ(names, (std::vector<std::string>{"compressed.txt", "dir", "empty", "inner.rpf", "model.ydr",
	                                            "random.bin", "stored.txt"}));
	EXPECT_EQ(device.FindFirst("seven/nothing", &data), Device::InvalidHandle);
}

TEST(RagePackfile7, ResourceFlagsComeFromTheEntry)
{
	ScopedMount mount(OpenRpf7(FixturePath("rpf7.rpf")), "seven/");
	vfs::ResourceFlagsData flags{"seven/model.ydr", 0, 0, 0};
	ASSERT_TRUE(mount.device->ExtensionCtl(vfs::ResourceFlagsCtl, &flags, 0));
	EXPECT_EQ(flags.version, 83u);
	EXPECT_EQ(flags.systemFlags, 0x50000000u);
	EXPECT_EQ(flags.graphicsFlags, 0x30000000u);

	// The fields start at 9, so a sum of 0 shows that the call overwrote them.
	vfs::ResourceFlagsData plain{"seven/stored.txt", 9, 9, 9};
	EXPECT_TRUE(mount.device->ExtensionCtl(vfs::ResourceFlagsCtl, &plain, 0));
	EXPECT_EQ(plain.version + plain.systemFlags + plain.graphicsFlags, 0u);
	vfs::ResourceFlagsData missing{"seven/missing", 0, 0, 0};
	EXPECT_FALSE(mount.device->ExtensionCtl(vfs::ResourceFlagsCtl, &missing, 0));
}

TEST(RagePackfile7, SigningRulesDecideWhichArchivesOpen)
{
	struct Case
	{
		const char* archive;
		bool requireSigned;
		int callback; // -1 none, 0 refuses, 1 accepts
		bool opens;
	};
	// A callback has the last word on a signed archive, even when no signature is required. An
	// unsigned one opens without the callback being asked, as the last case shows, unless a
	// signature is required.
	const Case cases[] = {
		{"rpf7.rpf", false, -1, true},        {"rpf7.rpf", true, -1, false},
		{"rpf7-signed.rpf", true, -1, true},  {"rpf7-signed.rpf", false, 0, false},
		{"rpf7-signed.rpf", true, 1, true},   {"rpf7.rpf", false, 0, true},
	};
	std::vector<uint8_t> seenSignature;
	for (const auto& c : cases)
	{
		if (c.callback < 0)
		{
			// The callback is static and would otherwise carry over from the case before.
			vfs::RagePackfile7::SetValidationCallback({});
		}
		else
		{
			vfs::RagePackfile7::SetValidationCallback(
				[&, accept = c.callback == 1](const std::vector<uint8_t>& signature, const std::vector<uint8_t>& entries) {
					seenSignature = signature;
					// The fixture's 32 bytes are two entries of 16 bytes.
					EXPECT_EQ(entries.size(), 32u);
					return accept;
				});
		}
		auto device = MakeRef<vfs::RagePackfile7>();
		EXPECT_EQ(device->OpenArchive(FixturePath(c.archive), c.requireSigned), c.opens)
			<< c.archive << " " << c.requireSigned << " " << c.callback;
	}
	// The lambda refers to seenSignature on this stack frame, so it has to be removed before the
	// test returns. The ASSERT that can leave early comes after it for that reason.
	vfs::RagePackfile7::SetValidationCallback({});
	ASSERT_EQ(seenSignature.size(), 256u);
	EXPECT_EQ(seenSignature[255], 255);
}
