/*
 * Checks the upkeep of the crash dump folder at two levels. A table runs ChooseRemovals on made-up
 * entries, with no disk involved, to fix which dumps go and in what order. The other tests work on
 * real files in a scratch folder: they list and prune dumps by name and size, and prepare the
 * folder with its permissions.
 */
#include "crash/DumpFolder.h"

#include "testing/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
using crash::DumpEntry;

constexpr uint64_t kMb = 1024 * 1024;

struct RemovalCase
{
	const char* name;
	std::vector<DumpEntry> dumps;
	uint32_t maxFull;
	uint64_t maxBytes;
	std::string keep;
	// Compared as a sequence, so the order of removal matters as well as the choice.
	std::vector<std::string> removed;
};

DumpEntry Mini(const char* name, int64_t modified, uint64_t megabytes = 1)
{
	return {name, false, megabytes * kMb, modified};
}

DumpEntry Full(const char* name, int64_t modified, uint64_t megabytes = 100)
{
	return {name, true, megabytes * kMb, modified};
}

class DumpRemovals : public testing::TestWithParam<RemovalCase>
{
};

TEST_P(DumpRemovals, MakeRoomOldestFullDumpsFirst)
{
	const RemovalCase& c = GetParam();
	EXPECT_EQ(crash::ChooseRemovals(c.dumps, c.maxFull, c.maxBytes, c.keep), c.removed);
}

// In FullDumpsThenMinidumpsUntilItFits the dumps take 280 MB against a limit of 60: without f1 and
// f2 80 MB remain, so the older minidump m1 goes too, leaving 40. In
// TheKeptDumpStaysThoughItIsTheOldest f1 alone takes 100 MB against a limit of 1, so a kept dump
// can hold the folder above its limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpRemovals,
    testing::Values(
        RemovalCase{"WithinBothLimitsNothingGoes", {Mini("a", 1), Full("b", 2), Mini("c", 3)}, 2, 500 * kMb, "", {}},
        RemovalCase{"TooManyFullDumpsTheOldestGo",
                    {Full("f3", 30), Mini("m1", 1), Full("f1", 10), Full("f2", 20)}, 1, 500 * kMb, "", {"f1", "f2"}},
        RemovalCase{"NoFullDumpsKeptRemovesThemAll", {Full("f1", 10), Mini("m1", 11)}, 0, 500 * kMb, "", {"f1"}},
        // The minidumps are older, but a crash's minidump outlives the full dumps.
        RemovalCase{"OverTheSizeFullDumpsGoBeforeOlderMinidumps",
                    {Mini("m1", 1, 40), Mini("m2", 2, 40), Full("f1", 10), Full("f2", 20)}, 5, 200 * kMb, "", {"f1"}},
        RemovalCase{"OverTheSizeWithoutFullDumpsTheOldestMinidumpsGo",
                    {Mini("m3", 3, 40), Mini("m1", 1, 40), Mini("m2", 2, 40)}, 5, 50 * kMb, "", {"m1", "m2"}},
        RemovalCase{"FullDumpsThenMinidumpsUntilItFits",
                    {Full("f1", 10), Mini("m1", 1, 40), Mini("m2", 2, 40), Full("f2", 20)}, 5, 60 * kMb, "",
                    {"f1", "f2", "m1"}},
        RemovalCase{"TheKeptDumpStaysThoughItIsTheOldest",
                    {Full("f1", 10), Full("f2", 20), Mini("m1", 30, 40)}, 1, 1 * kMb, "f1", {"f2", "m1"}},
        RemovalCase{"EqualTimesGoInNameOrder", {Full("b", 5), Full("a", 5), Full("c", 5)}, 1, 500 * kMb, "",
                    {"a", "b"}},
        RemovalCase{"AnEmptyFolderRemovesNothing", {}, 0, 0, "", {}}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

void WriteFile(const std::string& path, size_t bytes)
{
	std::ofstream file(path, std::ios::binary);
	file << std::string(bytes, 'x');
}

// A set, because directory_iterator gives entries in no specified order.
std::set<std::string> Names(const std::string& folder)
{
	std::set<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(folder))
	{
		names.insert(entry.path().filename().string());
	}
	return names;
}

// Only the names the dump server gives are dumps: an operator's notes, a
// folder that looks like a dump and near misses are left alone.
TEST(DumpFolder, PrunesOnlyWhatTheDumpServerWrote)
{
	ScratchFolder folder("quovan-dumps");
	const std::vector<std::string> dumps = {"2024-01-02_03-04-05-77.dmp", "2024-01-02_03-04-05-77-full.dmp",
	                                        "livedump-1700000000.dmp", "livedump-1700000001.dmp.part"};
	// Each name misses the pattern in one way: a further suffix, no time stamp, no digits after
	// the dash, or date parts without their leading zeros.
	const std::vector<std::string> others = {"notes.txt", "2024-01-02_03-04-05-77.dmp.bak", "x.dmp",
	                                         "livedump-.dmp", "2024-1-2_3-4-5-77.dmp"};
	for (const auto& name : dumps)
	{
		WriteFile(folder / name, 64 * 1024);
	}
	for (const auto& name : others)
	{
		WriteFile(folder / name, 64 * 1024);
	}
	// The name is that of a valid dump, so only the check that an entry is a regular file can keep
	// this folder out of the list.
	std::filesystem::create_directory(folder / "2024-01-02_03-04-05-78.dmp");

	auto listed = crash::ListDumps(folder.Path());
	std::set<std::string> listedNames;
	for (const auto& dump : listed)
	{
		listedNames.insert(dump.name);
		// Only a lower bound, so a size counted in whole disk blocks passes as well as the exact
		// length.
		EXPECT_GE(dump.bytes, 64u * 1024) << dump.name;
		EXPECT_EQ(dump.full, dump.name.ends_with("-full.dmp")) << dump.name;
	}
	EXPECT_EQ(listedNames, std::set<std::string>(dumps.begin(), dumps.end()));

	EXPECT_EQ(crash::PruneDumps(folder.Path(), 0, 0), 0u);
	std::set<std::string> left(others.begin(), others.end());
	left.insert("2024-01-02_03-04-05-78.dmp");
	EXPECT_EQ(Names(folder.Path()), left);
}

TEST(DumpFolder, AnswersWhatTheKeptDumpsTake)
{
	ScratchFolder folder("quovan-dumps");
	WriteFile(folder / "livedump-1.dmp", 1024 * 1024);
	WriteFile(folder / "livedump-2.dmp", 1024 * 1024);
	// Two files of 1 MB exceed the 1.5 MB limit, so one must go. livedump-1.dmp was written first,
	// and its name also sorts first should the times be equal, so it is the kept name that makes
	// livedump-2.dmp go instead.
	uint64_t left = crash::PruneDumps(folder.Path(), 0, 1536 * 1024, "livedump-1.dmp");
	EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"livedump-1.dmp"});
	EXPECT_GE(left, 1024u * 1024);
	EXPECT_LT(left, 1536u * 1024);
}

TEST(DumpFolder, PreparingMakesTheFoldersAndNarrowsTheDumpFolder)
{
	ScratchFolder folder("quovan-dumps");
	std::string nested = folder / "state/crashes";
	EXPECT_EQ(crash::PrepareDumpFolder(nested), "");
	struct stat status{};
	ASSERT_EQ(stat(nested.c_str(), &status), 0);
	// The mask 07777 also covers the set-user-ID, set-group-ID and sticky bits, so none of these
	// may be set either.
	EXPECT_EQ(status.st_mode & 07777, 0700u);

	std::string wide = folder / "wide";
	ASSERT_EQ(mkdir(wide.c_str(), 0755), 0);
	// The umask can clear bits from the mode given to mkdir; chmod ignores it, so the folder
	// surely starts out wider than 0700.
	ASSERT_EQ(chmod(wide.c_str(), 0755), 0);
	EXPECT_EQ(crash::PrepareDumpFolder(wide), "");
	ASSERT_EQ(stat(wide.c_str(), &status), 0);
	EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST(DumpFolder, AFileInThePlaceOfTheFolderIsNamed)
{
	ScratchFolder folder("quovan-dumps");
	WriteFile(folder / "crashes", 10);
	// The message carries the path and the system's text for ENOTDIR, and listing the same path
	// yields no entries rather than failing.
	EXPECT_EQ(crash::PrepareDumpFolder(folder / "crashes"), "could not open " + (folder / "crashes") + ": Not a directory");
	EXPECT_TRUE(crash::ListDumps(folder / "crashes").empty());
}
}
