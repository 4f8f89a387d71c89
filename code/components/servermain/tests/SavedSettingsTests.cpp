// Configuration files are read, and saved settings written, through the
// virtual file system: a file served by a mounted device reads like any
// other, and a save replaces its target only once it is written whole.

#include "ConfigurationFile.h"
#include "SettingsFileWriter.h"

#include "VFSManager.h"
#include "VFSMemoryRegion.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
void Save(ky::SettingsFileWriter& writer, const std::string& path, const std::string& text)
{
	int64_t handle = writer.Open(path);
	ASSERT_NE(handle, -1) << path;
	writer.Write(handle, text.data(), text.size());
	writer.Close(handle);
}
}

TEST(ConfigurationFile, IsReadThroughTheDeviceThatServesItsPath)
{
	const std::string text = "set fromMemory yes";
	vfs::MemoryRegion region(text.data(), text.size());
	EXPECT_EQ(ky::ReadConfigurationFile(region.GetPath()), text + "\n");

	ScratchFolder folder("quovan-settings");
	EXPECT_EQ(ky::ReadConfigurationFile(folder / "missing.cfg"), std::nullopt);
}

TEST(SettingsFileWriter, ReplacesTheFileOnlyOnceTheNewOneIsWrittenWhole)
{
	ScratchFolder folder("quovan-settings");
	ky::SettingsFileWriter writer;
	const std::string path = folder / "saved.cfg";

	Save(writer, path, "first\r\n");
	EXPECT_EQ(ReadText(path), "first\r\n");
	Save(writer, path, "second\r\n");
	EXPECT_EQ(ReadText(path), "second\r\n");
	EXPECT_FALSE(fs::exists(path + ".new"));

	// A folder where the file would go: nothing is made, the caller hears -1.
	EXPECT_EQ(writer.Open(folder / "no-such-folder/saved.cfg"), -1);
	writer.Write(-1, "x", 1);
	writer.Close(-1);
	EXPECT_EQ(ReadText(path), "second\r\n");
}

TEST(SettingsFileWriter, AFailedWriteKeepsTheOldFile)
{
	ScratchFolder folder("quovan-settings");
	const std::string path = folder / "saved.cfg";
	{
		std::ofstream(path) << "kept\n";
	}
	// The new file lands on a device that is always full, so writing fails.
	fs::create_symlink("/dev/full", path + ".new");
	ky::SettingsFileWriter writer;
	int64_t handle = writer.Open(path);
	ASSERT_NE(handle, -1);
	writer.Write(handle, "lost", 4);
	writer.Close(handle);
	EXPECT_EQ(ReadText(path), "kept\n");
	EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".new")));
}
