// The ban list and the files in its folder: bans found by any identifier,
// timed bans that end, numbers never given twice (nor at or below one any
// file in the folder holds), a file with bad entries kept aside and the rest
// in force, a file that cannot be read left alone, a second list in the
// folder that writes nothing, and every change said made kept by a kill.

#include "GamesrvTestSupport.h"
#include "clients/BanList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ky
{
namespace
{
namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Passed to the list as the current time, so a test reaches a ban's end by adding seconds to it
// and never has to wait.
constexpr int64_t kNow = 1700000000;
constexpr std::chrono::seconds kPatience{20};

// A file that is not there reads as "", the same as an empty one: the stream fails to open and
// nothing is copied. A check against "" therefore holds for a journal that was emptied and for one
// that is gone.
std::string Contents(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// A permanent ban, since "until" is null. nlohmann::json sorts an object's keys, so "id" comes out
// before "identifiers"; the case of a file cut short depends on that order.
std::string Entry(uint64_t id, const std::string& address)
{
	return nlohmann::json{{"id", id},      {"identifiers", {address}}, {"name", ""}, {"reason", "r"},
	                      {"since", kNow}, {"until", nullptr},         {"by", "console"}}
	    .dump();
}

std::vector<uint64_t> NumbersOf(const std::vector<Ban>& bans)
{
	std::vector<uint64_t> numbers;
	for (const Ban& ban : bans)
	{
		numbers.push_back(ban.id);
	}
	return numbers;
}

// Joins errors, warnings and notes, one to a line, so comparing with "" demands a load that had
// nothing at all to say.
std::string AllOf(const BanList::Report& report)
{
	std::string text;
	for (const auto* lines : {&report.errors, &report.warnings, &report.notes})
	{
		for (const std::string& line : *lines)
		{
			text += line + "\n";
		}
	}
	return text;
}

// Google Test builds a new fixture object for each test, so the folder and the path below are made
// afresh each time.
class BanLists : public ::testing::Test
{
protected:
	// The number is left for Add to give and is read back from Added::ban. The end is a point in
	// time, not a length: kNow + 60 ends a minute after kNow, and nullopt means no end.
	static Ban Make(std::vector<std::string> identifiers, std::optional<int64_t> until, std::string reason = "cheating")
	{
		Ban ban;
		ban.identifiers = std::move(identifiers);
		ban.name = "ann";
		ban.reason = std::move(reason);
		ban.since = kNow;
		ban.until = until;
		ban.by = "console";
		return ban;
	}

	// The numbers in the file as the list last wrote it.
	std::vector<uint64_t> FileNumbers() const
	{
		// Parsing throws when the file is missing or broken, and at() throws when a key is absent,
		// so a bad file fails the test instead of passing for an empty list. Call this after a
		// Flush that succeeded or once the list is gone.
		std::vector<uint64_t> numbers;
		nlohmann::json document = nlohmann::json::parse(Contents(path));
		for (const auto& entry : document.at("bans"))
		{
			numbers.push_back(entry.at("id").get<uint64_t>());
		}
		return numbers;
	}

	// Members are set up in the order they are declared: the folder is taken from scratch and the
	// path from the folder, so these three must stay in this order.
	test::ScratchFolder scratch;
	const fs::path folder = scratch.Path();
	const std::string path = (folder / "bans.json").string();
};

TEST_F(BanLists, FindsABanByAnyIdentifierUntilItEnds)
{
	BanList list(path);
	EXPECT_EQ(AllOf(list.Load()), "");
	BanList::Added timed = list.Add(Make({"ip:192.0.2.1", "license:abc"}, kNow + 60));
	ASSERT_TRUE(timed.ban);
	EXPECT_EQ(timed.saving, BanList::Saving::Saved);
	EXPECT_EQ(timed.ban->id, 1u);

	// One identifier in common is enough, and letter case does not count: the address differs
	// here, but LICENSE:ABC meets license:abc.
	EXPECT_TRUE(list.FindFor({"ip:198.51.100.7", "LICENSE:ABC"}, kNow));
	EXPECT_FALSE(list.FindFor({"ip:198.51.100.7"}, kNow));
	// The end itself is outside the ban: with an end of kNow + 60 it still holds at second 59 and
	// is over at second 60.
	EXPECT_TRUE(list.FindFor({"ip:192.0.2.1"}, kNow + 59));
	EXPECT_FALSE(list.FindFor({"ip:192.0.2.1"}, kNow + 60));
	EXPECT_TRUE(list.Active(kNow + 60).empty());
}

TEST_F(BanLists, FileHoldsTheListForTheNextStart)
{
	{
		// The inner scope ends this list before the next one loads. While it lived it would hold
		// the folder's lock, and the second list could write nothing.
		BanList list(path);
		list.Load();
		list.Add(Make({"ip:192.0.2.1"}, std::nullopt));
		list.Add(Make({"ip:192.0.2.2"}, kNow + 3600, "spam"));
		list.Add(Make({"ip:192.0.2.3"}, kNow + 10));
		EXPECT_EQ(list.RemoveNumbered(1, kNow).bans.size(), 1u);
		// Wait for the file before looking at it: a change can be reported Saved while bans.json
		// does not have it yet.
		ASSERT_TRUE(list.Flush(kPatience));
		EXPECT_THAT(FileNumbers(), ElementsAreArray({2, 3}));
		// The file holds every change: the journal has nothing to add.
		EXPECT_EQ(Contents(path + ".journal"), "");
	}
	BanList again(path);
	EXPECT_EQ(AllOf(again.Load()), "");
	auto active = again.Active(kNow);
	ASSERT_EQ(active.size(), 2u);
	EXPECT_EQ(active[0].id, 2u);
	EXPECT_EQ(active[0].identifiers, std::vector<std::string>{"ip:192.0.2.2"});
	EXPECT_EQ(active[0].reason, "spam");
	EXPECT_EQ(active[0].until, kNow + 3600);
	EXPECT_EQ(active[0].by, "console");
	// A number lifted is not given again.
	EXPECT_EQ(again.Add(Make({"ip:192.0.2.4"}, std::nullopt)).ban->id, 4u);
	// An ended ban goes with the next write.
	Ban later = Make({"ip:192.0.2.5"}, std::nullopt);
	// Add is given no current time, so the later "since" is what moves time on. At kNow + 20 ban
	// #3, which ended at kNow + 10, is dropped from the write, while #2 runs until kNow + 3600 and
	// stays.
	later.since = kNow + 20;
	again.Add(later);
	ASSERT_TRUE(again.Flush(kPatience));
	EXPECT_THAT(FileNumbers(), ElementsAreArray({2, 4, 5}));
}

TEST_F(BanLists, LiftsEveryBanThatHoldsAnIdentifier)
{
	BanList list(path);
	list.Load();
	list.Add(Make({"ip:192.0.2.1", "license:abc"}, std::nullopt));
	list.Add(Make({"ip:192.0.2.1"}, kNow + 60));
	list.Add(Make({"ip:192.0.2.9"}, std::nullopt));
	// The permanent and the timed ban on this address both go, and the result names the bans
	// lifted. #3 has another address and stays.
	EXPECT_THAT(NumbersOf(list.RemoveHolding("IP:192.0.2.1", kNow).bans), ElementsAreArray({1, 2}));
	// Lifting a number that no ban has is no error; the answer just holds no bans.
	EXPECT_TRUE(list.RemoveNumbered(7, kNow).bans.empty());
	EXPECT_THAT(NumbersOf(list.Active(kNow)), ElementsAreArray({3}));
}

TEST_F(BanLists, AFileWithBadEntriesIsKeptAsItWasAndTheRestHold)
{
	struct Case
	{
		const char* name;
		std::string text;
		std::vector<uint64_t> held;
		uint64_t next;
		// Empty for a file in which nothing is refused. The loop below takes that as its sign to
		// expect no copy put aside and to move on to the next case.
		std::string said;
	};
	const std::string a = Entry(1, "ip:192.0.2.1"), b = Entry(2, "ip:192.0.2.2");
	// Cut where the third address begins, this text has already given "id" 16 but has lost its end
	// and its "nextId". Bans 1 and 2 hold, and the half-read entry still pushes the next number to
	// 17.
	const std::string whole = "{\"bans\": [" + a + ", " + b + ", " + Entry(16, "ip:192.0.2.16") + "], \"nextId\": 17}";
	// The next number is the larger of "nextId" and one past the highest number seen, refused
	// entries included: #40 against a "nextId" of 2 gives 41. An "id" of -1 is no number and
	// raises nothing, so there the "nextId" of 3 stands.
	const Case cases[] = {
	    {"an entry of the wrong kind", "{\"bans\": [" + a + ", 5, " + b + "], \"nextId\": 3}", {1, 2}, 3,
	     "bans.json: bans[1] is refused: it is 5, not an object."},
	    {"a number of -1",
	     "{\"bans\": [" + a + ", {\"id\": -1, \"identifiers\": [\"ip:192.0.2.2\"], \"until\": null}], \"nextId\": 3}",
	     {1}, 3,
	     "bans.json: bans[1] is refused: its \"id\" is -1, not a whole number from 1 to 9007199254740991."},
	    {"a refused entry's number", "{\"bans\": [" + a + ", {\"id\": 40, \"identifiers\": []}], \"nextId\": 2}", {1},
	     41, "bans.json: bans[1] (#40) is refused: its \"identifiers\" is []"},
	    {"the last number at the top", "{\"bans\": [" + a + "], \"nextId\": 4294967295}", {1}, 4294967295u, ""},
	    {"cut short", whole.substr(0, whole.find("ip:192.0.2.16")), {1, 2}, 17,
	     "bans.json: it is cut short or broken at byte"},
	    {"no JSON at all", "\x01\x02 not json", {}, 1, "bans.json: it is cut short or broken at byte"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Each case gets its own folder. In a shared one, a copy kept by an earlier case would
		// change the name of the next copy and the numbers given.
		test::ScratchFolder own;
		std::string file = (own.Path() / "bans.json").string();
		// The unnamed stream is closed at the end of this statement, so the whole text is in the
		// file before the list loads it.
		std::ofstream(file, std::ios::binary) << c.text;
		{
			BanList list(file);
			std::string said = AllOf(list.Load());
			EXPECT_THAT(said, HasSubstr(c.said));
			EXPECT_EQ(NumbersOf(list.Active(kNow)), c.held);
			BanList::Added added = list.Add(Make({"ip:198.51.100.1"}, std::nullopt));
			EXPECT_EQ(added.ban->id, c.next);
			ASSERT_TRUE(list.Flush(kPatience));
			if (c.said.empty())
			{
				EXPECT_FALSE(fs::exists(file + ".unreadable"));
				continue;
			}
			EXPECT_THAT(said, HasSubstr(file + " is kept as it was as " + file + ".unreadable; the ban list holds"));
		}
		EXPECT_EQ(Contents(file + ".unreadable"), c.text);
		// The next start finds the file whole.
		BanList again(file);
		EXPECT_EQ(AllOf(again.Load()), "");
		// The ban added above has the highest number, so it comes last in the list read back.
		std::vector<uint64_t> held = c.held;
		held.push_back(c.next);
		EXPECT_EQ(NumbersOf(again.Active(kNow)), held);
	}
}

// The first broken file becomes .unreadable. The second finds that name and .unreadable.2 both
// taken, the latter by a file the list did not make, and so goes to .unreadable.3.
TEST_F(BanLists, EachBrokenFileInTurnIsKeptUnderANameOfItsOwn)
{
	const std::string first = "{\"bans\": [" + Entry(5, "ip:192.0.2.5") + ", 7]}";
	const std::string second = "{\"bans\": [" + Entry(9, "ip:192.0.2.9") + ", {\"id\": 12}]}";
	std::ofstream(path + ".unreadable.2") << "an operator's own note";
	for (const std::string& text : {first, second})
	{
		std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
		BanList list(path);
		list.Load();
		ASSERT_TRUE(list.Flush(kPatience));
	}
	EXPECT_EQ(Contents(path + ".unreadable"), first);
	EXPECT_EQ(Contents(path + ".unreadable.2"), "an operator's own note");
	EXPECT_EQ(Contents(path + ".unreadable.3"), second);

	// An operator's fresh file: numbers still go on above every copy, and
	// #12 is in the last one alone.
	std::ofstream(path, std::ios::trunc) << "{\"bans\": []}";
	// This file has neither bans nor a "nextId", so 13 can come only from .unreadable.3, where the
	// refused entry #12 still counts. The copies are read for their numbers: their bans are not
	// brought back, and their faults are not reported again.
	BanList list(path);
	EXPECT_EQ(AllOf(list.Load()), "");
	EXPECT_EQ(list.Add(Make({"ip:192.0.2.1"}, std::nullopt)).ban->id, 13u);
}

TEST_F(BanLists, AFileThatCannotBeReadIsLeftAsItIsAndNothingIsWrittenOverIt)
{
	struct Case
	{
		const char* name;
		// ASSERT_EQ may be used only in a function that returns void. When it fails it leaves this
		// function, not the test that called it.
		std::function<void()> make;
		std::string said;
	};
	// Nothing writes to the pipe, so an ordinary blocking open for reading would never return;
	// Load has to learn what kind of file it is first. The link points into a folder that is never
	// made.
	const Case cases[] = {
	    {"a folder", [&] { fs::create_directory(path); }, "it is not a regular file"},
	    {"a pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "it is not a regular file"},
	    {"a link to nothing", [&] { fs::create_symlink(folder / "not-mounted" / "bans.json", path); },
	     "it is a link to a file that is not there"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Clears what the previous case made. On the first pass there is nothing to remove, which
		// remove_all accepts, and a link is removed itself without being followed.
		fs::remove_all(path);
		c.make();
		BanList list(path);
		BanList::Report report = list.Load();
		ASSERT_EQ(report.errors.size(), 1u);
		EXPECT_THAT(report.errors[0], HasSubstr("Could not read the ban list " + path + ": " + c.said +
		                                        ". It is left as it is and refuses no one here"));
		BanList::Added added = list.Add(Make({"ip:192.0.2.1"}, std::nullopt));
		EXPECT_EQ(added.saving, BanList::Saving::Never);
		EXPECT_THAT(added.why, HasSubstr("it could not be read at start (" + c.said + ")"));
		EXPECT_THAT(list.NotWritten(), HasSubstr(c.said));
		// The ban holds while the server runs.
		EXPECT_TRUE(list.FindFor({"ip:192.0.2.1"}, kNow));
		EXPECT_EQ(list.RemoveNumbered(added.ban->id, kNow).saving, BanList::Saving::Never);
		EXPECT_FALSE(fs::exists(path + ".unreadable"));
		EXPECT_FALSE(fs::exists(path + ".journal"));
		// An ordinary file here would mean the list had put its own in place of what it could not
		// read. The link is asked about first because is_regular_file looks through links.
		EXPECT_TRUE(fs::is_symlink(path) || !fs::is_regular_file(path));
	}
}

TEST_F(BanLists, ASecondListInTheFolderRefusesItsBansButWritesNothing)
{
	std::ofstream(path) << "{\"bans\": [" << Entry(3, "ip:192.0.2.3") << "], \"nextId\": 4}";
	// Held by pointer so that the test can end this list, and with it its hold on the lock, while
	// the second one is still alive.
	auto first = std::make_unique<BanList>(path);
	EXPECT_EQ(AllOf(first->Load()), "");
	first->Add(Make({"ip:192.0.2.4"}, std::nullopt));
	ASSERT_TRUE(first->Flush(kPatience));
	std::string before = Contents(path);

	// Both lists live in this process, so the holder named is the test's own process. The lock has
	// to work between two lists in one process, not just between two processes.
	BanList second(path);
	BanList::Report report = second.Load();
	ASSERT_EQ(report.errors.size(), 1u);
	EXPECT_THAT(report.errors[0], HasSubstr("The ban list " + path + ": another server (process " +
	                                        std::to_string(getpid()) + ") holds its lock " + path + ".lock"));
	EXPECT_THAT(NumbersOf(second.Active(kNow)), ElementsAreArray({3, 4}));
	BanList::Added added = second.Add(Make({"ip:192.0.2.5"}, std::nullopt));
	EXPECT_EQ(added.saving, BanList::Saving::Never);
	// The second list still counts on from what it read, #3 and #4, even though its own #5 stays
	// in memory.
	EXPECT_EQ(added.ban->id, 5u);
	EXPECT_EQ(second.RemoveNumbered(3, kNow).saving, BanList::Saving::Never);
	EXPECT_EQ(Contents(path), before);

	// Once the first has gone, the folder is the next one's.
	first.reset();
	BanList third(path);
	EXPECT_EQ(AllOf(third.Load()), "");
	EXPECT_EQ(third.Add(Make({"ip:192.0.2.6"}, std::nullopt)).saving, BanList::Saving::Saved);
}

TEST_F(BanLists, EveryChangeSaidMadeOutlivesAKill)
{
	std::ofstream(path) << "{\"bans\": [" << Entry(1, "ip:192.0.2.1") << "], \"nextId\": 2}";
	// The file cannot be replaced: only the journal can hold the changes.
	fs::create_directory(path + ".new");
	pid_t child = fork();
	ASSERT_GE(child, 0);
	// The child must not return into the test runner, and either signal ends it here. SIGKILL
	// tells the parent that both changes were reported Saved, SIGTERM that one was not; SIGKILL
	// also lets no destructor run that could still write something.
	if (child == 0)
	{
		BanList list(path);
		list.Load();
		bool saved = list.Add(Make({"ip:192.0.2.2"}, std::nullopt)).saving == BanList::Saving::Saved &&
		             list.RemoveNumbered(1, kNow).saving == BanList::Saving::Saved;
		// Killed the moment the changes are said made.
		raise(saved ? SIGKILL : SIGTERM);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFSIGNALED(status));
	ASSERT_EQ(WTERMSIG(status), SIGKILL);

	fs::remove(path + ".new");
	{
		BanList list(path);
		EXPECT_EQ(AllOf(list.Load()), "");
		// The file alone would give #1. The journal adds #2 and lifts #1, so the right answer
		// needs both, with the journal applied on top.
		EXPECT_THAT(NumbersOf(list.Active(kNow)), ElementsAreArray({2}));
		EXPECT_EQ(list.Add(Make({"ip:192.0.2.3"}, std::nullopt)).ban->id, 3u);
		ASSERT_TRUE(list.Flush(kPatience));
	}
	EXPECT_THAT(FileNumbers(), ElementsAreArray({2, 3}));
	EXPECT_EQ(Contents(path + ".journal"), "");
}

TEST_F(BanLists, AJournalTheFileHoldsAlreadyChangesNothing)
{
	std::ofstream(path) << "{\"bans\": [" << Entry(1, "ip:192.0.2.1") << ", " << Entry(2, "ip:192.0.2.2")
	                    << "], \"nextId\": 3}";
	// #2 is in the file too and must not be held twice, and #6 is lifted though no ban has it.
	// Being the highest number named, #6 makes the next one 7, although "nextId" is 3 and the
	// highest ban is #5.
	std::ofstream(path + ".journal") << "{\"ban\": " << Entry(2, "ip:192.0.2.2") << "}\n"
	                                 << "{\"lift\": [1, 6]}\n"
	                                 << "{\"ban\": " << Entry(5, "ip:192.0.2.5") << "}\n";
	BanList list(path);
	EXPECT_EQ(AllOf(list.Load()), "");
	EXPECT_THAT(NumbersOf(list.Active(kNow)), ElementsAreArray({2, 5}));
	EXPECT_EQ(list.Add(Make({"ip:192.0.2.7"}, std::nullopt)).ban->id, 7u);
	ASSERT_TRUE(list.Flush(kPatience));
	EXPECT_THAT(FileNumbers(), ElementsAreArray({2, 5, 7}));
}

TEST_F(BanLists, ARefusedJournalLineIsKeptAsideWithTheJournal)
{
	std::ofstream(path) << "{\"bans\": [], \"nextId\": 1}";
	// The first line is good and comes into force. The second has no identifiers and is refused,
	// but its #8 is used up, so the next ban is #9.
	const std::string journal = "{\"ban\": " + Entry(4, "ip:192.0.2.4") + "}\n{\"ban\": {\"id\": 8}}\n";
	std::ofstream(path + ".journal") << journal;
	{
		BanList list(path);
		EXPECT_THAT(AllOf(list.Load()), HasSubstr(path + ".journal: line 2 (#8) is refused: it has no \"identifiers\"."));
		EXPECT_THAT(NumbersOf(list.Active(kNow)), ElementsAreArray({4}));
		EXPECT_EQ(list.Add(Make({"ip:192.0.2.9"}, std::nullopt)).ban->id, 9u);
	}
	// The journal is kept whole, good line included. There was no Flush above: ending the list has
	// to be enough to get #4 and #9 into the file.
	EXPECT_EQ(Contents(path + ".journal.unreadable"), journal);
	EXPECT_THAT(FileNumbers(), ElementsAreArray({4, 9}));
}

TEST_F(BanLists, AWriteThatFailsIsSaidAndTheJournalKeepsTheChange)
{
	BanList list(path);
	list.Load();
	// A folder under the name the new file is written to makes each attempt fail, while the
	// journal can still be written. That is why Add reports Saved and Flush reports failure.
	fs::create_directory(path + ".new");
	EXPECT_EQ(list.Add(Make({"ip:192.0.2.1"}, std::nullopt)).saving, BanList::Saving::Saved);
	EXPECT_FALSE(list.Flush(kPatience));
	EXPECT_THAT(list.WriteError(), HasSubstr("could not make " + path + ".new"));
	EXPECT_THAT(Contents(path + ".journal"), HasSubstr("ip:192.0.2.1"));
	EXPECT_FALSE(fs::exists(path));

	fs::remove(path + ".new");
	// With the way clear, the next write carries #1 as well as the new ban, clears the error and
	// empties the journal.
	list.Add(Make({"ip:192.0.2.2"}, std::nullopt));
	ASSERT_TRUE(list.Flush(kPatience));
	EXPECT_EQ(list.WriteError(), "");
	EXPECT_THAT(FileNumbers(), ElementsAreArray({1, 2}));
	EXPECT_EQ(Contents(path + ".journal"), "");
}

TEST_F(BanLists, AFolderThatCannotBeWrittenKeepsBansUntilTheServerStops)
{
	// The list does not make the missing folder, so even the lock file fails. Bans are still taken
	// and enforced, but Saving::Never tells the caller that they will not last.
	BanList list((folder / "missing" / "bans.json").string());
	BanList::Report report = list.Load();
	ASSERT_EQ(report.errors.size(), 1u);
	EXPECT_THAT(report.errors[0], HasSubstr("bans.json.lock could not be made: No such file or directory"));
	BanList::Added added = list.Add(Make({"ip:192.0.2.1"}, std::nullopt));
	EXPECT_EQ(added.saving, BanList::Saving::Never);
	EXPECT_TRUE(list.FindFor({"ip:192.0.2.1"}, kNow));
}

TEST_F(BanLists, TheFileKeepsItsPermissionsAndALinkStaysALink)
{
	fs::create_directory(folder / "kept");
	std::string real = (folder / "kept" / "bans.json").string();
	std::ofstream(real) << "{\"bans\": [], \"nextId\": 1}";
	// Set with chmod because the mode of a newly made file depends on the umask. The list has to
	// carry these bits over to the file it writes.
	ASSERT_EQ(chmod(real.c_str(), 0640), 0);
	fs::create_symlink(real, path);
	{
		BanList list(path);
		list.Load();
		list.Add(Make({"ip:192.0.2.1"}, std::nullopt));
		ASSERT_TRUE(list.Flush(kPatience));
	}
	// Replacing the path itself would turn the link into an ordinary file and leave the real one
	// stale, so the write has to go to the link's target.
	EXPECT_TRUE(fs::is_symlink(path));
	EXPECT_THAT(Contents(real), HasSubstr("ip:192.0.2.1"));
	struct stat status = {};
	ASSERT_EQ(stat(real.c_str(), &status), 0);
	EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(BanLists, NoNumberIsGivenPastTheLastOne)
{
	// This is 2^53 - 1, the highest number an entry may have, so the next would be out of range.
	// Add then returns no ban at all, unlike Saving::Never, where the ban is held in memory.
	std::ofstream(path) << "{\"bans\": [" << Entry(9007199254740991u, "ip:192.0.2.1") << "]}";
	BanList list(path);
	list.Load();
	BanList::Added added = list.Add(Make({"ip:192.0.2.2"}, std::nullopt));
	EXPECT_FALSE(added.ban);
	EXPECT_THAT(added.why, HasSubstr("no ban number is left"));
	EXPECT_FALSE(list.FindFor({"ip:192.0.2.2"}, kNow));
}
}
}
