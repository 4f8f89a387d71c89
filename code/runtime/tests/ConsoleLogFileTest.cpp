// The console's log file under log rotation: moved away (with or without a
// new file made in its place) and copied then truncated in place.

#include "../src/console/ConsoleLogFile.h"

#include "console/Console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
using console::internal::ConsoleLogFile;
namespace fs = std::filesystem;

// Exercises the console's log file against real files in a temporary folder made anew for each
// test. Most tests open the log at `path`, change that file from outside as a rotation would,
// write again and compare what is on disk. The last test goes through the process-wide console
// instead, so it has to wait for the text and switch the log off at the end.
class ConsoleLogFiles : public ::testing::Test
{
protected:
	void SetUp() override
	{
		folder = fs::temp_directory_path() /
		         ("quovan-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
		          ::testing::UnitTest::GetInstance()->current_test_info()->name());
		// Clears what an earlier run with the same seed and test name may have left; old text
		// would break the exact comparisons.
		fs::remove_all(folder);
		fs::create_directories(folder);
		path = (folder / "server.log").string();
	}

	void TearDown() override { fs::remove_all(folder); }

	static std::string Read(const fs::path& file)
	{
		std::ifstream in(file, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	fs::path folder;
	std::string path;
};

TEST_F(ConsoleLogFiles, AppendsToWhatTheFileHeld)
{
	std::ofstream(path) << "earlier\n";
	ConsoleLogFile log;
	ASSERT_EQ(log.Open(path), "");
	log.Write("one\n");
	EXPECT_EQ(Read(path), "earlier\none\n");
}

TEST_F(ConsoleLogFiles, MovedFileIsMadeAgainAtThePath)
{
	ConsoleLogFile log;
	ASSERT_EQ(log.Open(path), "");
	log.Write("before\n");
	fs::rename(path, path + ".1");
	// The rename leaves an open handle on the moved file, so a writer that kept it would put
	// "after" into `.1`.
	log.Write("after\n");
	// A new file made by the rotation is the one written to.
	fs::rename(path, path + ".2");
	std::ofstream(path).close();
	log.Write("last\n");
	EXPECT_EQ(Read(path + ".1"), "before\n");
	EXPECT_EQ(Read(path + ".2"), "after\n");
	EXPECT_EQ(Read(path), "last\n");
}

TEST_F(ConsoleLogFiles, TruncatedInPlaceLeavesNoGap)
{
	ConsoleLogFile log;
	ASSERT_EQ(log.Open(path), "");
	log.Write("a long line before the copy\n");
	fs::copy_file(path, path + ".1");
	fs::resize_file(path, 0);
	// The first line is 28 bytes long. A write at the old offset would leave 28 zero bytes in
	// front of "after".
	log.Write("after\n");
	EXPECT_EQ(Read(path), "after\n");
	EXPECT_EQ(Read(path + ".1"), "a long line before the copy\n");
}

TEST_F(ConsoleLogFiles, UnopenablePathKeepsTheFileBefore)
{
	ConsoleLogFile log;
	ASSERT_EQ(log.Open(path), "");
	// The folder `missing` is never made, so opening fails and returns the system's error text;
	// the log opened before stays in use.
	EXPECT_EQ(log.Open((folder / "missing" / "x.log").string()), "No such file or directory");
	log.Write("still here\n");
	EXPECT_EQ(Read(path), "still here\n");
	// An empty path closes the log and counts as success.
	EXPECT_EQ(log.Open(""), "");
	EXPECT_FALSE(log.IsOpen());
}

TEST(ConsoleLogColours, AreLeftOut)
{
	EXPECT_EQ(console::internal::WithoutColours("\033[38;5;171m[ cmd] \033[0m\033[97mtext\033[0m\n"), "[ cmd] text\n");
	// An escape start that does not complete a colour sequence stays as text.
	EXPECT_EQ(console::internal::WithoutColours("a \033[ b"), "a \033[ b");
}

// Through the print system: each line with its channel column.
TEST_F(ConsoleLogFiles, PrintSystemWritesEachConsoleLine)
{
	ASSERT_EQ(console::SetConsoleLogFile(path), "");
	console::Printf("logtest", "^1first^7 line\nsecond line\n");
	// The text need not be on disk when Printf returns. The deadline turns a lost line into a
	// failed comparison, not a hang.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (Read(path).find("second line") == std::string::npos && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	// The setting outlives the test, so it is cleared before TearDown removes the folder.
	EXPECT_EQ(console::SetConsoleLogFile(""), "");
	EXPECT_EQ(Read(path), "[             logtest] first line\n[             logtest] second line\n");
}
}
