// Configuration files are read, and saved settings written, through the
// virtual file system: a file served by a mounted device reads like any
// other, and a save replaces its target only once it is written whole, with
// a file only its owner may read.

#include "ConfigurationFile.h"
#include "SettingsFileWriter.h"

#include "VFSManager.h"
#include "VFSMemoryRegion.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace
{
// Files this process writes may not grow past a size while it lives; a write
// past it stops short instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
	explicit FileSizeLimit(rlim_t bytes)
	{
		getrlimit(RLIMIT_FSIZE, &m_before);
		m_signalBefore = std::signal(SIGXFSZ, SIG_IGN);
		rlimit limited = m_before;
		limited.rlim_cur = bytes;
		setrlimit(RLIMIT_FSIZE, &limited);
	}

	~FileSizeLimit()
	{
		setrlimit(RLIMIT_FSIZE, &m_before);
		std::signal(SIGXFSZ, m_signalBefore);
	}

	FileSizeLimit(const FileSizeLimit&) = delete;
	FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
	rlimit m_before{};
	void (*m_signalBefore)(int) = SIG_DFL;
};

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

TEST(SettingsFileWriter, TheFileIsThereWholeThroughoutASave)
{
	// A reader that opens the file while saves replace it (an operator's
	// backup, or the next start after the server died in the middle of a
	// save) finds the old settings or the new ones, never no file.
	ScratchFolder folder("quovan-settings");
	ky::SettingsFileWriter writer;
	const std::string path = folder / "saved.cfg";
	Save(writer, path, "seta n 0\r\n");

	std::atomic<bool> saving = true;
	std::atomic<int> missing = 0;
	std::atomic<int> cut = 0;
	// Owned by the test, joined before the counts are read.
	std::thread reader([&] {
		while (saving)
		{
			std::ifstream file(path, std::ios::binary);
			if (!file)
			{
				++missing;
				continue;
			}
			std::string text(std::istreambuf_iterator<char>(file), {});
			cut += !(text.starts_with("seta n ") && text.ends_with("\r\n")) ? 1 : 0;
		}
	});
	for (int i = 1; i <= 300; ++i)
	{
		Save(writer, path, "seta n " + std::to_string(i) + "\r\n");
	}
	saving = false;
	reader.join();
	EXPECT_EQ(missing, 0);
	EXPECT_EQ(cut, 0);
	EXPECT_EQ(ReadText(path), "seta n 300\r\n");
}

TEST(SettingsFileWriter, AFailedWriteKeepsTheOldFile)
{
	ScratchFolder folder("quovan-settings");
	const std::string path = folder / "saved.cfg";
	{
		std::ofstream(path) << "kept\n";
	}
	ky::SettingsFileWriter writer;
	int64_t handle = writer.Open(path);
	ASSERT_NE(handle, -1);
	{
		// The new file may not grow past two bytes, so writing it stops short.
		FileSizeLimit limit(2);
		writer.Write(handle, "lost", 4);
	}
	writer.Close(handle);
	EXPECT_EQ(ReadText(path), "kept\n");
	EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".new")));
}

TEST(SettingsFileWriter, TheFileIsTheOwnersAloneWhateverWasThereBefore)
{
	// It may hold an rcon password. Left from before: settings saved by an
	// older server, open to everyone, and a part file of a save that died,
	// once as a file others may read and once as a link to somebody else's
	// file, which must come out of the save untouched.
	ScratchFolder folder("quovan-settings");
	const std::string path = folder / "saved.cfg";
	folder.Write("victim", "not yours\n");
	const std::vector<std::function<void()>> leftovers = {
	    [&] { folder.Write("saved.cfg.new", "seta rcon_password old\r\n"); },
	    [&] { fs::create_symlink(folder / "victim", path + ".new"); },
	};
	for (size_t i = 0; i < leftovers.size(); ++i)
	{
		folder.Write("saved.cfg", "seta rcon_password older\r\n");
		fs::permissions(path, fs::perms(0644));
		leftovers[i]();
		if (!fs::is_symlink(path + ".new"))
		{
			fs::permissions(path + ".new", fs::perms(0644));
		}

		ky::SettingsFileWriter writer;
		Save(writer, path, "seta rcon_password \"hunter2\"\r\n");
		EXPECT_EQ(ReadText(path), "seta rcon_password \"hunter2\"\r\n") << i;
		EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write) << i;
		EXPECT_FALSE(fs::is_symlink(path)) << i;
		EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".new"))) << i;
		EXPECT_EQ(ReadText(folder / "victim"), "not yours\n") << i;
	}
}
