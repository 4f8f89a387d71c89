/*
 * Checks vfs::Stream and the default operations of vfs::Device on top of FakeDevice, which
 * supplies only the basic calls. A stream takes over an open handle, reads from its current
 * position and closes it once, either in Close or when the last reference goes. Small subclasses
 * make reads fail or report a false length, to show that a stream relies on what actually arrives.
 */
#include "FakeDevice.h"
#include "VFSStream.h"

#include <gtest/gtest.h>

namespace
{
fwRefContainer<FakeDevice> MakeDevice()
{
	auto device = MakeRef<FakeDevice>();
	device->files["thirty"] = std::string(30, 'x');
	device->files["empty"] = "";
	device->files["abc"] = "abcdef";
	return device;
}

fwRefContainer<vfs::Stream> OpenStream(const fwRefContainer<FakeDevice>& device, const std::string& path)
{
	auto handle = device->Open(path, true);
	EXPECT_NE(handle, vfs::Device::InvalidHandle);
	return MakeRef<vfs::Stream>(fwRefContainer<vfs::Device>(device), handle);
}
}

TEST(Stream, ReadOfMoreThanIsLeftYieldsWhatIsLeft)
{
	auto device = MakeDevice();
	auto stream = OpenStream(device, "thirty");
	EXPECT_EQ(stream->Read(100).size(), 30u);
	EXPECT_TRUE(stream->Read(10).empty());
}

TEST(Stream, ReadToEndIsEmptyAtTheEndAndForEmptyFiles)
{
	auto device = MakeDevice();
	auto atEnd = OpenStream(device, "abc");
	atEnd->Seek(0, vfs::Device::kSeekEnd);
	EXPECT_TRUE(atEnd->ReadToEnd().empty());

	EXPECT_TRUE(OpenStream(device, "empty")->ReadToEnd().empty());
}

TEST(Stream, ReadToEndStartsAtTheCurrentPosition)
{
	auto device = MakeDevice();
	auto stream = OpenStream(device, "abc");
	stream->Seek(2, vfs::Device::kSeekBegin);
	auto rest = stream->ReadToEnd();
	EXPECT_EQ(std::string(rest.begin(), rest.end()), "cdef");
}

TEST(Stream, ClosesItsHandleExactlyOnce)
{
	auto device = MakeDevice();
	{
		auto stream = OpenStream(device, "abc");
		stream->Close();
		EXPECT_EQ(stream->GetHandle(), vfs::Device::InvalidHandle);
		stream->Close();
	}
	// Still 1 after two calls to Close and the destruction of the stream, because the first call
	// gave up the handle.
	EXPECT_EQ(device->closes, 1);

	{
		auto dropped = OpenStream(device, "abc");
	}
	EXPECT_EQ(device->closes, 2);
}

// Opening still works, so the streams made on it hold a valid handle and fail only when they read.
class FailingDevice : public FakeDevice
{
public:
	size_t Read(THandle, void*, size_t) override { return InvalidSize; }
};

TEST(Stream, FailedReadYieldsEmptyVector)
{
	auto device = MakeRef<FailingDevice>();
	device->files["f"] = "data";
	auto stream = MakeRef<vfs::Stream>(fwRefContainer<vfs::Device>(device), device->Open("f", true));
	EXPECT_TRUE(stream->Read(4).empty());
}

TEST(DeviceBase, PathQueriesOpenTheFile)
{
	auto device = MakeDevice();
	EXPECT_EQ(device->GetLength(std::string("thirty")), 30u);
	EXPECT_EQ(device->GetLength(std::string("missing")), vfs::Device::InvalidSize);
	EXPECT_EQ(device->GetAttributes("abc"), 0u);
	EXPECT_EQ(device->GetAttributes("missing"), vfs::kAttributesMissing);
	EXPECT_EQ(device->GetModifiedTime("abc"), 0);
	// The length of "thirty" and the attributes of "abc" each opened and closed the file once. The
	// missing paths had nothing to close, and GetModifiedTime opened nothing.
	EXPECT_EQ(device->closes, 2);
}

TEST(DeviceBase, LengthOfHandleKeepsThePosition)
{
	auto device = MakeDevice();
	auto handle = device->Open("abc", true);
	device->Seek(handle, 2, vfs::Device::kSeekBegin);
	// The qualified name calls the base version, which has to find the length by seeking to the
	// end and must then go back to position 2.
	EXPECT_EQ(device->vfs::Device::GetLength(handle), 6u);
	EXPECT_EQ(device->Seek(handle, 0, vfs::Device::kSeekCurrent), 2u);
}

TEST(DeviceBase, OptionalOperationsFail)
{
	auto device = MakeDevice();
	uint64_t base = 0;
	char byte = 0;
	// FakeDevice overrides none of the operations called from here on, so these are the answers of
	// the base class.
	EXPECT_EQ(device->OpenBulk("abc", &base), vfs::Device::InvalidHandle);
	EXPECT_EQ(device->Create("new"), vfs::Device::InvalidHandle);
	EXPECT_EQ(device->ReadBulk(0, 0, &byte, 1), vfs::Device::InvalidSize);
	EXPECT_EQ(device->Write(0, &byte, 1), vfs::Device::InvalidSize);
	EXPECT_EQ(device->WriteBulk(0, 0, &byte, 1), vfs::Device::InvalidSize);
	EXPECT_FALSE(device->CloseBulk(0));
	EXPECT_FALSE(device->RemoveFile("abc"));
	EXPECT_FALSE(device->RenameFile("abc", "def"));
	EXPECT_FALSE(device->CreateDirectoryW("d"));
	EXPECT_FALSE(device->RemoveDirectoryW("d"));
	EXPECT_FALSE(device->ExtensionCtl(vfs::FileIdCtl, nullptr, 0));
}

// A length taken from an archive's table may promise far more than is there.
class OverstatingDevice : public FakeDevice
{
public:
	// Claims 2^62 bytes, more than can be allocated. Overriding this overload hides the one that
	// takes a path, so the using line brings it back.
	size_t GetLength(THandle) override { return size_t{1} << 62; }
	using FakeDevice::GetLength;
};

TEST(Stream, ReadToEndGivesWhatArrivesWhateverLengthIsClaimed)
{
	auto device = MakeRef<OverstatingDevice>();
	// 3 MiB and 3 bytes, 3145731 in all. The ending shows that the last, partly filled piece is
	// kept and that nothing is added after it.
	device->files["f"] = std::string(3 << 20, 'x') + "end";
	auto stream = MakeRef<vfs::Stream>(fwRefContainer<vfs::Device>(device), device->Open("f", true));
	auto data = stream->ReadToEnd();
	EXPECT_EQ(std::string(data.begin(), data.end()), device->files["f"]);
}

TEST(Stream, ReadToEndOfAFailingDeviceIsEmpty)
{
	auto device = MakeRef<FailingDevice>();
	device->files["f"] = "data";
	auto stream = MakeRef<vfs::Stream>(fwRefContainer<vfs::Device>(device), device->Open("f", true));
	EXPECT_TRUE(stream->ReadToEnd().empty());
}
