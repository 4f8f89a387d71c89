/*
 * Wraps a recording FakeDevice in a RelativeDevice that maps "a/" to "b/c/", and checks which
 * paths arrive inside. Paths are normalised after the prefix is removed, and one that climbs above
 * the root is refused before the inner device sees it. The recorded paths and records are
 * therefore as important as the return values.
 */
#include "FakeDevice.h"
#include "RelativeDevice.h"

#include <gtest/gtest.h>

namespace
{
class RenameRecorder : public FakeDevice
{
public:
	std::pair<std::string, std::string> renamed;
	vfs::HardLinkData link;

	bool RenameFile(const std::string& from, const std::string& to) override
	{
		renamed = {from, to};
		return true;
	}

	bool ExtensionCtl(int32_t code, void* record, size_t size) override
	{
		if (code == vfs::HardLinkCtl && size == sizeof(vfs::HardLinkData))
		{
			// Copies the record, so the test can inspect it after the call has returned.
			link = *static_cast<vfs::HardLinkData*>(record);
			return true;
		}
		// Accepts FileIdCtl so that a failure seen from outside can only come from the wrapper.
		return code == vfs::FileIdCtl;
	}
};

struct Fixture
{
	fwRefContainer<RenameRecorder> inner = MakeRef<RenameRecorder>();
	fwRefContainer<vfs::RelativeDevice> device;

	Fixture()
	{
		inner->files["b/c/x.txt"] = "x";
		device = MakeRef<vfs::RelativeDevice>(fwRefContainer<vfs::Device>(inner), "b/c/");
		device->SetPathPrefix("a/");
	}
};
}

TEST(RelativeDevice, ReplacesThePrefixByTheRoot)
{
	Fixture f;
	auto handle = f.device->Open("a/x.txt", true);
	EXPECT_NE(handle, vfs::Device::InvalidHandle);
	char byte = 0;
	EXPECT_EQ(f.device->Read(handle, &byte, 1), 1u);
	EXPECT_EQ(byte, 'x');
	EXPECT_TRUE(f.device->RenameFile("a/1", "a/2"));
	EXPECT_EQ(f.inner->renamed, std::make_pair(std::string("b/c/1"), std::string("b/c/2")));
}

TEST(RelativeDevice, RefusesPathsThatLeaveTheRoot)
{
	Fixture f;
	// These files lie outside the root, so a path that got out could really be opened and the test
	// would notice.
	f.inner->files["b/secret"] = "s";
	f.inner->files["/etc/passwd"] = "p";
	// "a/../x.txt" leaves "../x.txt" after the prefix, which climbs out although the name exists
	// under the root. "a" and "" do not contain the whole prefix.
	for (const char* path : {"a/../x.txt", "a/../../secret", "a/sub/../../../secret", "a", ""})
	{
		EXPECT_EQ(f.device->Open(path, true), vfs::Device::InvalidHandle) << path;
		EXPECT_EQ(f.device->GetLength(std::string(path)), vfs::Device::InvalidSize) << path;
		EXPECT_EQ(f.device->GetAttributes(path), vfs::kAttributesMissing) << path;
	}
	// One bad path is enough to refuse a rename, even though the source is valid.
	EXPECT_FALSE(f.device->RenameFile("a/x.txt", "a/../../moved"));
	// An absolute-looking rest stays under the root.
	EXPECT_EQ(f.device->Open("a//etc/passwd", true), vfs::Device::InvalidHandle);
	for (const auto& seen : f.inner->seenPaths)
	{
		EXPECT_EQ(seen.rfind("b/c/", 0), 0u) << seen;
	}
}

TEST(RelativeDevice, NormalisesPathsInsideTheRoot)
{
	Fixture f;
	EXPECT_NE(f.device->Open("a/sub/../x.txt", true), vfs::Device::InvalidHandle);
	EXPECT_NE(f.device->Open("a/./x.txt", true), vfs::Device::InvalidHandle);
}

TEST(RelativeDevice, ForwardsOnlyHardLinksWithTheNewPathTranslated)
{
	Fixture f;
	// Only the new path belongs to this device; the existing one is passed on as it is.
	vfs::HardLinkData link{"@other/file", "a/link"};
	EXPECT_TRUE(f.device->ExtensionCtl(vfs::HardLinkCtl, &link, sizeof(link)));
	EXPECT_EQ(f.inner->link.existingPath, "@other/file");
	EXPECT_EQ(f.inner->link.newPath, "b/c/link");

	vfs::FileIdData id{};
	EXPECT_FALSE(f.device->ExtensionCtl(vfs::FileIdCtl, &id, sizeof(id)));
}
