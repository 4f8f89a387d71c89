/*
 * Checks how vfs::ManagerServer picks the device for a path: the longest mounted prefix wins,
 * devices sharing a prefix are tried in mount order, and paths under no mount go to a LocalDevice.
 * Most tests use a manager of their own with FakeDevice mounts; the last one goes through the free
 * functions and the program-wide manager, so it has to unmount again.
 */
#include "FakeDevice.h"
#include "VFSLocalDevice.h"
#include "VFSManagerServer.h"
#include "VFSMemoryDevice.h"

#include <gtest/gtest.h>

namespace
{
// Each file's content is its own path, so a test can tell from the text which file was served.
fwRefContainer<FakeDevice> DeviceWith(std::initializer_list<const char*> paths)
{
	auto device = MakeRef<FakeDevice>();
	for (const char* path : paths)
	{
		device->files[path] = path;
	}
	return device;
}

// Gives a bare pointer for comparing only; the manager or the test has to keep the device alive.
vfs::Device* Served(vfs::ManagerServer& manager, const std::string& path)
{
	return manager.GetDevice(path).GetRef();
}
}

TEST(ManagerServer, LongestMatchingPrefixDecides)
{
	vfs::ManagerServer manager;
	auto outer = DeviceWith({});
	auto inner = DeviceWith({});
	manager.Mount(outer, "res/");
	manager.Mount(inner, "res/sub/");

	EXPECT_EQ(Served(manager, "res/sub/x"), inner.GetRef());
	EXPECT_EQ(Served(manager, "res/y"), outer.GetRef());
	EXPECT_NE(dynamic_cast<vfs::LocalDevice*>(Served(manager, "elsewhere/z")), nullptr);
	// Prefixes are case-sensitive, so "Res/" does not match the mount "res/".
	EXPECT_NE(dynamic_cast<vfs::LocalDevice*>(Served(manager, "Res/y")), nullptr);
}

TEST(ManagerServer, SeveralDevicesAtOnePrefixAreAskedInMountOrder)
{
	vfs::ManagerServer manager;
	auto first = DeviceWith({"p/both", "p/first"});
	auto second = DeviceWith({"p/both", "p/second"});
	manager.Mount(first, "p/");
	manager.Mount(second, "p/");

	EXPECT_EQ(Served(manager, "p/second"), second.GetRef());
	EXPECT_EQ(Served(manager, "p/both"), first.GetRef());
	EXPECT_EQ(Served(manager, "p/neither"), nullptr);
	EXPECT_FALSE(manager.OpenRead("p/neither"));
	// A device is chosen by opening the file, and such an open must be closed again: once on
	// second for p/second, once on first for p/both, and not at all for p/neither.
	EXPECT_EQ(first->closes + second->closes, 2);
}

TEST(ManagerServer, SingleDeviceServesEveryPathUnderItsPrefix)
{
	vfs::ManagerServer manager;
	auto only = DeviceWith({});
	manager.Mount(only, "one/");
	EXPECT_EQ(Served(manager, "one/missing"), only.GetRef());
	// With one device at the prefix there is nothing to choose, so it is returned without being
	// asked. The missing file shows up only when it is opened.
	EXPECT_TRUE(only->seenPaths.empty());
	EXPECT_FALSE(manager.OpenRead("one/missing"));
}

TEST(ManagerServer, EqualLengthPrefixesGiveTheSameResultsInAnyOrder)
{
	for (bool reversed : {false, true})
	{
		vfs::ManagerServer manager;
		auto a = DeviceWith({});
		auto b = DeviceWith({});
		if (reversed)
		{
			manager.Mount(b, "bb/");
			manager.Mount(a, "aa/");
		}
		else
		{
			manager.Mount(a, "aa/");
			manager.Mount(b, "bb/");
		}
		EXPECT_EQ(Served(manager, "aa/x"), a.GetRef());
		EXPECT_EQ(Served(manager, "bb/x"), b.GetRef());
	}
}

TEST(ManagerServer, UnmountRemovesOnlyTheExactPrefix)
{
	vfs::ManagerServer manager;
	auto outer = DeviceWith({});
	auto inner = DeviceWith({});
	manager.Mount(outer, "res/");
	manager.Mount(inner, "res/sub/");
	manager.Unmount("res/");
	// Unmounting a prefix that was never mounted does nothing.
	manager.Unmount("unknown/");

	EXPECT_EQ(Served(manager, "res/sub/x"), inner.GetRef());
	EXPECT_NE(dynamic_cast<vfs::LocalDevice*>(Served(manager, "res/y")), nullptr);
}

TEST(ManagerServer, MemoryPathsReachTheMemoryDeviceInAnyCase)
{
	vfs::ManagerServer manager;
	// Nothing is registered at this address: the path's start alone selects the device, and the
	// address matters only on opening.
	auto* lower = Served(manager, "memory:$1,1");
	EXPECT_NE(dynamic_cast<vfs::MemoryDevice*>(lower), nullptr);
	EXPECT_EQ(Served(manager, "MEMORY:$1,1"), lower);
}

TEST(ManagerServer, OpenReadStreamsTheServedFile)
{
	vfs::ManagerServer manager;
	manager.Mount(DeviceWith({"m/file"}), "m/");
	auto stream = manager.OpenRead("m/file");
	ASSERT_TRUE(stream);
	auto data = stream->ReadToEnd();
	EXPECT_EQ(std::string(data.begin(), data.end()), "m/file");
}

TEST(FreeFunctions, ReachTheRegisteredManager)
{
	auto device = DeviceWith({"free/f"});
	vfs::Mount(device, "free/");
	EXPECT_EQ(vfs::GetDevice("free/x").GetRef(), device.GetRef());
	EXPECT_TRUE(vfs::OpenRead("free/f"));
	vfs::Unmount("free/");
	EXPECT_NE(vfs::GetDevice("free/x").GetRef(), device.GetRef());
}
