// The resources' stored values on their RocksDB database: kinds kept, the
// write rules (synced writes on disk when they return, unsynced ones
// visible at once and written by a flush, a flush that syncs what was
// written before it), the limits, isolation between resources, finds in
// key order over a snapshot, databases that cannot open left exactly as
// they were, and faults while running: a full disk that has room again, a
// folder removed under the open store.

#include "GamesrvTestSupport.h"
#include "scripting/KvpService.h"
#include "scripting/KvpStore.h"
#include "scripting/KvpValue.h"
#include "scripting/ResourceKvp.h"

#include "console/Console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rocksdb/env.h>
#include <rocksdb/file_system.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace ky
{
namespace
{
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Guards g_prints, which the print listener fills on whatever thread calls it while the tests read
// and clear it.
std::mutex g_printMutex;
std::vector<std::string> g_prints;

// The real disk, but it counts the syncs of RocksDB's write-ahead log, and
// while full refuses every write as a full disk does.
class WatchedDisk : public rocksdb::FileSystemWrapper
{
public:
	// Calls that are not overridden here go straight to the default file system.
	WatchedDisk() : rocksdb::FileSystemWrapper(rocksdb::FileSystem::Default()) {}

	static const char* kClassName() { return "WatchedDisk"; }
	const char* Name() const override { return kClassName(); }

	// Files are wrapped even while there is room, because a test fills the disk when the database
	// already has its log open. From then on the wrapper refuses the appends.
	rocksdb::IOStatus NewWritableFile(const std::string& name, const rocksdb::FileOptions& options,
	                                  std::unique_ptr<rocksdb::FSWritableFile>* file,
	                                  rocksdb::IODebugContext* debug) override
	{
		if (full)
		{
			return rocksdb::IOStatus::NoSpace("No space left on device");
		}
		rocksdb::IOStatus status = target()->NewWritableFile(name, options, file, debug);
		if (status.ok())
		{
			// RocksDB names its write-ahead logs by number, as in 000004.log. The info log, named
			// LOG, does not end this way and is not counted.
			bool log = name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0;
			*file = std::make_unique<File>(std::move(*file), this, log);
		}
		return status;
	}

	// Atomic, since RocksDB also uses files from its background threads while the test reads and
	// sets these.
	std::atomic<int> logSyncs{0};
	std::atomic<bool> full{false};

private:
	// Keeps a plain pointer to the disk, so the disk must outlive every open file. The tests
	// declare the disk before the store or service that uses it, so it is destroyed after them.
	class File : public rocksdb::FSWritableFileOwnerWrapper
	{
	public:
		File(std::unique_ptr<rocksdb::FSWritableFile> file, WatchedDisk* disk, bool log)
		    : rocksdb::FSWritableFileOwnerWrapper(std::move(file)), m_disk(disk), m_log(log)
		{
		}

		// Both forms of Append check the flag: RocksDB may call either one, and data passing
		// through the other would land on a disk that claims to be full.
		rocksdb::IOStatus Append(const rocksdb::Slice& data, const rocksdb::IOOptions& options,
		                         rocksdb::IODebugContext* debug) override
		{
			return m_disk->full ? rocksdb::IOStatus::NoSpace("No space left on device")
			                    : target()->Append(data, options, debug);
		}
		rocksdb::IOStatus Append(const rocksdb::Slice& data, const rocksdb::IOOptions& options,
		                         const rocksdb::DataVerificationInfo& info, rocksdb::IODebugContext* debug) override
		{
			return m_disk->full ? rocksdb::IOStatus::NoSpace("No space left on device")
			                    : target()->Append(data, options, info, debug);
		}
		// A sync is counted but not refused, even on a full disk; only appends and new files fail.
		rocksdb::IOStatus Sync(const rocksdb::IOOptions& options, rocksdb::IODebugContext* debug) override
		{
			m_disk->logSyncs += m_log ? 1 : 0;
			return target()->Sync(options, debug);
		}
		// RocksDB picks Sync or Fsync by its options, so both feed the same counter.
		rocksdb::IOStatus Fsync(const rocksdb::IOOptions& options, rocksdb::IODebugContext* debug) override
		{
			m_disk->logSyncs += m_log ? 1 : 0;
			return target()->Fsync(options, debug);
		}

	private:
		WatchedDisk* m_disk;
		bool m_log;
	};
};

// Gives each test a scratch folder for its database and collects what the store prints, so that
// warnings can be checked by their text.
class KvpTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		// The suite's setup can run again in one process, as with repeated tests. The static keeps
		// the listener from being added twice, which would double each print and break the checks
		// for a single report. It writes to globals because it outlives every fixture.
		static bool listening = [] {
			CoreAddPrintListener([](std::string_view channel, const char* text) {
				if (channel == "kvp")
				{
					std::lock_guard lock(g_printMutex);
					g_prints.push_back(text);
				}
			});
			return true;
		}();
		(void)listening;
	}

	void SetUp() override
	{
		// The prints are shared by all tests of the process, so each test starts by dropping those
		// of the one before.
		std::lock_guard lock(g_printMutex);
		g_prints.clear();
	}

	// Joins the prints into one text, so a test can search it for a message and compare the first
	// and last position to see that it came once.
	static std::string Prints()
	{
		std::lock_guard lock(g_printMutex);
		std::string all;
		for (const auto& text : g_prints)
		{
			all += text;
		}
		return all;
	}

	std::unique_ptr<KvpStore> OpenStore()
	{
		std::string error;
		auto store = KvpStore::Open(DatabasePath(), &error);
		// A fatal assertion needs a function that returns void, so this one only records the
		// failure and returns the empty pointer.
		EXPECT_TRUE(store) << error;
		return store;
	}

	std::string DatabasePath() const { return (m_folder.Path() / "db").string(); }

	// Every file of the folder with the hash of its bytes.
	std::map<std::string, size_t> Contents(const std::filesystem::path& folder) const
	{
		// Keyed by path, so comparing two of these maps shows added and removed files as well as
		// changed ones.
		std::map<std::string, size_t> files;
		for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
		{
			if (entry.is_regular_file())
			{
				std::ifstream file(entry.path(), std::ios::binary);
				std::stringstream bytes;
				bytes << file.rdbuf();
				files[entry.path().string()] = std::hash<std::string>()(bytes.str());
			}
		}
		return files;
	}

	// Ends its find before returning, so repeated calls do not use up the limit on open finds.
	std::vector<std::string> FindAll(ResourceKvp& values, const std::string& prefix)
	{
		int handle = values.StartFind(prefix);
		EXPECT_GT(handle, 0);
		std::vector<std::string> keys;
		while (auto key = values.NextFound(handle))
		{
			keys.push_back(*key);
		}
		values.EndFind(handle);
		return keys;
	}

	test::ScratchFolder m_folder;
};

TEST_F(KvpTest, ValuesKeepTheirKindOnDisk)
{
	// Covers the empty string, a negative and the largest 32-bit integer, and -0.1f, which has no
	// exact binary form and would suffer from a rounded text encoding.
	const KvpValue values[] = {KvpValue(std::string("text")), KvpValue(std::string()), KvpValue(int32_t(-7)),
	                           KvpValue(int32_t(2147483647)), KvpValue(1.5f), KvpValue(-0.1f)};
	for (const auto& value : values)
	{
		EXPECT_EQ(DecodeKvpValue(EncodeKvpValue(value)), value);
	}
	// Refused are no bytes at all, an "i" with three bytes and an "f" with five where a 32-bit
	// value has four, and the unknown kind "x".
	for (std::string_view bad : {"", "i123", "f12345", "x1234"})
	{
		EXPECT_FALSE(DecodeKvpValue(bad)) << bad;
	}
}

TEST_F(KvpTest, SyncedWritesAreThereAfterReopening)
{
	{
		// The inner block ends the first store before the second opens, since RocksDB lets a
		// database be open only once. The values are declared after the store they point to, so
		// they go first.
		auto store = OpenStore();
		ResourceKvp values(store.get(), "bank");
		values.Set("name", std::string("Ada"), true);
		values.Set("balance", int32_t(12), true);
		values.Set("rate", 0.25f, true);
		values.Set("gone", std::string("x"), true);
		values.Delete("gone", true);
	}
	auto store = OpenStore();
	ResourceKvp values(store.get(), "bank");
	EXPECT_EQ(values.Get("name"), KvpValue(std::string("Ada")));
	EXPECT_EQ(values.Get("balance"), KvpValue(int32_t(12)));
	EXPECT_EQ(values.Get("rate"), KvpValue(0.25f));
	// A deleted key reads the same as one that was not written.
	EXPECT_FALSE(values.Get("gone"));
	EXPECT_FALSE(values.Get("never"));
}

TEST_F(KvpTest, UnsyncedWritesAreSeenAtOnceAndWrittenByAFlush)
{
	{
		auto store = OpenStore();
		ResourceKvp values(store.get(), "bank");
		values.Set("flushed", std::string("a"), false);
		// Deleting a key that was not stored is no error, and the flush writes it along with the
		// rest.
		values.Delete("flushed-then-deleted", false);
		EXPECT_EQ(values.Get("flushed"), KvpValue(std::string("a")));
		values.Flush(true);
		EXPECT_FALSE(values.HasWaitingWrites());
		values.Set("waiting", int32_t(3), false);
		// Read from the values still held in memory, as nothing has written this one to the
		// database.
		EXPECT_EQ(values.Get("waiting"), KvpValue(int32_t(3)));
		EXPECT_TRUE(values.HasWaitingWrites());
		// Dropped without a flush, as a process killed before its frame ended.
	}
	auto store = OpenStore();
	ResourceKvp values(store.get(), "bank");
	EXPECT_EQ(values.Get("flushed"), KvpValue(std::string("a")));
	// The value lived only in the first ResourceKvp and ended with it.
	EXPECT_FALSE(values.Get("waiting"));
}

TEST_F(KvpTest, AFlushMakesDurableWhatWasWrittenWithoutSyncBeforeIt)
{
	auto disk = std::make_shared<WatchedDisk>();
	std::string error;
	// The composite environment takes its files from the watched disk and everything else from the
	// default environment.
	auto store = KvpStore::Open(DatabasePath(), &error, rocksdb::NewCompositeEnv(disk));
	ASSERT_TRUE(store) << error;
	ResourceKvp values(store.get(), "bank");
	// Nothing was written without sync: a flush has nothing to sync.
	values.Flush(true);
	EXPECT_EQ(disk->logSyncs, 0);

	// The end of a frame wrote the waiting value without sync; the flush
	// that follows finds nothing waiting, and syncs all the same.
	values.Set("framed", int32_t(1), false);
	// Flush(false) hands the value to the log without a sync, so the count stays at 0.
	values.Flush(false);
	EXPECT_EQ(disk->logSyncs, 0);
	values.Flush(true);
	EXPECT_EQ(disk->logSyncs, 1);
	// All is synced by now, so another flush must not touch the disk again.
	values.Flush(true);
	EXPECT_EQ(disk->logSyncs, 1);

	// A find writes the waiting values without sync too.
	values.Set("found", int32_t(2), false);
	// The find is ended at once; starting it is enough to write the waiting value, which its
	// snapshot has to contain.
	values.EndFind(values.StartFind(""));
	values.Flush(true);
	EXPECT_EQ(disk->logSyncs, 2);
	EXPECT_EQ(Prints(), "");
}

TEST_F(KvpTest, AStoreThatCannotWriteResumesOnceTheDiskHasRoomAgain)
{
	auto disk = std::make_shared<WatchedDisk>();
	std::shared_ptr<rocksdb::Env> env = rocksdb::NewCompositeEnv(disk);
	{
		KvpService service([&] { return DatabasePath(); }, env);
		// Kept outside the callbacks, so that the handle from before the failure can be tried
		// again after the recovery.
		int find = -1;
		service.With("bank", [&](ResourceKvp& values) {
			values.Set("before", int32_t(1), true);
			find = values.StartFind("");
		});
		// The database is open already, so it is the appends to its files that fail from here on.
		disk->full = true;
		// Three refused writes of one key: the recovery message must count all three, while the
		// resource's own warning comes only once.
		for (int i = 0; i < 3; ++i)
		{
			service.With("bank", [](ResourceKvp& values) { values.Set("full", int32_t(2), true); });
		}
		service.Watch();
		std::string prints = Prints();
		EXPECT_THAT(prints,
		            HasSubstr("The key-value store at " + DatabasePath() + " cannot write: IO error: No space"));
		// First and last position are also equal when the text is missing, which is why the
		// presence of the message is checked separately.
		EXPECT_EQ(prints.find("cannot write"), prints.rfind("cannot write"));
		EXPECT_THAT(prints, HasSubstr("Resource bank: 1 stored values were not written: IO error: No space"));
		// Once for the spell of failures, not for each write refused.
		EXPECT_EQ(prints.find("not written"), prints.rfind("not written"));

		// Still full: the store stays as it is.
		service.Watch();
		EXPECT_THAT(Prints(), ::testing::Not(HasSubstr("writes again;")));
		disk->full = false;
		// Watch alone brings the store back; no write has to be tried first.
		service.Watch();
		EXPECT_THAT(Prints(), HasSubstr("The key-value store at " + DatabasePath() +
		                                " writes again; 3 writes were refused meanwhile."));
		service.With("bank", [&](ResourceKvp& values) {
			values.Set("after", int32_t(3), true);
			// The database was opened again: finds open before it end.
			EXPECT_FALSE(values.NextFound(find));
			EXPECT_EQ(values.Get("before"), KvpValue(int32_t(1)));
		});
		// The metrics count what reached the disk, not what was refused, and
		// the count holds across the store's opening again.
		EXPECT_EQ(service.WrittenValues(), 2u);
		// Ends the service's use of the database before the test opens it directly.
		service.Close();
	}
	auto store = OpenStore();
	ResourceKvp values(store.get(), "bank");
	EXPECT_EQ(values.Get("before"), KvpValue(int32_t(1)));
	// A refused write is gone: it was not kept back and written after the recovery.
	EXPECT_FALSE(values.Get("full"));
	EXPECT_EQ(values.Get("after"), KvpValue(int32_t(3)));
}

TEST_F(KvpTest, AStoreWhoseFolderIsRemovedIsReportedOnceAndRefusesWrites)
{
	KvpService service([&] { return DatabasePath(); });
	service.With("bank", [](ResourceKvp& values) { values.Set("before", int32_t(1), true); });
	service.Watch();
	EXPECT_EQ(Prints(), "");

	// On Linux, files that are open stay writable after their removal, so writes could go on
	// succeeding into files nobody can reach. The loss therefore has to be found by looking at the
	// folder, which the next Watch does.
	std::filesystem::remove_all(DatabasePath());
	service.Watch();
	service.With("bank", [](ResourceKvp& values) { values.Set("after", int32_t(2), true); });
	// Unsynced, unlike the one for bank, so that a waiting value and the frame's flush meet the
	// lost store too.
	service.With("shop", [](ResourceKvp& values) { values.Set("after", int32_t(2), false); });
	service.FlushAll();
	service.Watch();
	std::string prints = Prints();
	EXPECT_THAT(prints, HasSubstr("The key-value store at " + DatabasePath() +
	                              " is lost: its folder was removed or replaced while the server ran"));
	EXPECT_EQ(prints.find("is lost"), prints.rfind("is lost"));
	for (const char* resource : {"bank", "shop"})
	{
		EXPECT_THAT(prints, HasSubstr(std::string("Resource ") + resource + ": 1 stored values were not written: its "
		                              "folder " + DatabasePath() + " was removed or replaced while the server ran"));
	}
	EXPECT_THAT(prints, ::testing::Not(HasSubstr("cannot write")));
	// Bank was warned already, so one more refused write must not add a second line about it.
	service.With("bank", [](ResourceKvp& values) { values.Set("again", int32_t(3), true); });
	EXPECT_EQ(Prints().find("Resource bank"), Prints().rfind("Resource bank"));
	service.Close();

	// A folder put back in its place is another one: it is not written
	// either.
	{
		// Otherwise the loss reported by the first service would satisfy the check on the second.
		std::lock_guard lock(g_printMutex);
		g_prints.clear();
	}
	KvpService replaced([&] { return DatabasePath(); });
	// An empty callback is enough to open the store, which creates the folder removed above.
	replaced.With("bank", [](ResourceKvp&) {});
	// The path exists again after these two steps, so a check for mere existence would notice
	// nothing; the folder has to be recognised as a different one.
	std::filesystem::rename(DatabasePath(), DatabasePath() + ".old");
	std::filesystem::create_directories(DatabasePath());
	replaced.Watch();
	EXPECT_THAT(Prints(), HasSubstr("is lost"));
}

TEST_F(KvpTest, ASyncedWriteKeepsTheOrderOfTheUnsyncedOnesBeforeIt)
{
	{
		auto store = OpenStore();
		ResourceKvp values(store.get(), "bank");
		values.Set("k", std::string("first"), false);
		// The waiting "first" must reach the database before this write or be dropped. Written
		// later, it would replace "second".
		values.Set("k", std::string("second"), true);
		values.Set("other", std::string("before"), false);
		// The same for a deletion: the waiting "before" must not bring the key back.
		values.Delete("other", true);
	}
	auto store = OpenStore();
	ResourceKvp values(store.get(), "bank");
	EXPECT_EQ(values.Get("k"), KvpValue(std::string("second")));
	EXPECT_FALSE(values.Get("other"));
}

TEST_F(KvpTest, KeysAndValuesOutsideTheLimitsAreRefusedWithAWarning)
{
	auto store = OpenStore();
	ResourceKvp values(store.get(), "bank");
	std::string longest(ResourceKvp::kMaxKeyLength, 'k');
	std::string largest(ResourceKvp::kMaxValueLength, 'v');
	// Exactly at both limits, 255 bytes of key and 1048576 of value, the write passes without a
	// warning.
	values.Set(longest, largest, true);
	EXPECT_EQ(values.Get(longest), KvpValue(largest));
	EXPECT_EQ(Prints(), "");

	values.Set("", std::string("v"), true);
	values.Set(longest + "k", std::string("v"), true);
	// One byte too many, once synced and once waiting: both ways check the size, and the second
	// must leave nothing waiting.
	values.Set("big", largest + "v", true);
	values.Set("big", largest + "v", false);
	EXPECT_FALSE(values.Get("big"));
	EXPECT_FALSE(values.HasWaitingWrites());
	EXPECT_THAT(Prints(), HasSubstr("Resource bank: the key \"\" is 0 bytes long; keys are 1 to 255 bytes."));
	EXPECT_THAT(Prints(), HasSubstr("is 256 bytes long"));
	EXPECT_THAT(Prints(), HasSubstr("Resource bank: the value for the key \"big\" is 1048577 bytes long; values are at "
	                                "most 1048576 bytes."));

	// Cut at its zero byte, the key would be another one.
	values.Set("nul", std::string("kept"), true);
	// The length is given because the constructor would otherwise stop at the zero byte: 3 + 1 + 4
	// bytes make 8.
	std::string nul("nul\0tail", 8);
	values.Set(nul, std::string("v"), true);
	values.Set(nul, std::string("v"), false);
	// Were the key cut short, this would delete "nul", whose value is checked below.
	values.Delete(nul, true);
	EXPECT_FALSE(values.Get(nul));
	// A refused prefix gives -1, where an open find has a handle above 0.
	EXPECT_EQ(values.StartFind(nul), -1);
	EXPECT_EQ(values.Get("nul"), KvpValue(std::string("kept")));
	EXPECT_FALSE(values.HasWaitingWrites());
	EXPECT_THAT(Prints(), HasSubstr("Resource bank: the key \"nul\\0...\" holds a zero byte and is refused."));
	EXPECT_THAT(Prints(), HasSubstr("Resource bank: the prefix \"nul\\0...\" holds a zero byte and is refused."));
}

TEST_F(KvpTest, ResourcesWithTheSameKeysNeverSeeEachOthersValues)
{
	auto store = OpenStore();
	ResourceKvp bank(store.get(), "bank");
	ResourceKvp shop(store.get(), "shop");
	// This name begins with "bank", so a search by the bare resource name would give bank the keys
	// of banker as well.
	ResourceKvp banker(store.get(), "banker");
	bank.Set("owner", std::string("bank's"), true);
	shop.Set("owner", std::string("shop's"), false);
	banker.Set("x", int32_t(1), true);
	EXPECT_EQ(bank.Get("owner"), KvpValue(std::string("bank's")));
	EXPECT_EQ(shop.Get("owner"), KvpValue(std::string("shop's")));
	EXPECT_FALSE(banker.Get("owner"));
	// The value of shop is still waiting here; the synced delete must remove it too, and leave the
	// equal key of bank alone.
	shop.Delete("owner", true);
	EXPECT_EQ(bank.Get("owner"), KvpValue(std::string("bank's")));
	// The empty prefix lists all keys of the one resource, here without the "x" of banker.
	EXPECT_THAT(FindAll(bank, ""), ElementsAre("owner"));
	EXPECT_THAT(FindAll(shop, ""), ElementsAre());
}

TEST_F(KvpTest, AFindGivesTheKeysUnderItsPrefixInOrderAsTheyWereAtItsStart)
{
	auto store = OpenStore();
	ResourceKvp values(store.get(), "game");
	// Its name extends "game", so its "player:9" would show up below if the resources were not
	// kept apart.
	ResourceKvp other(store.get(), "gamer");
	// Written out of order, with "playe" and "score" falling just outside the prefix.
	for (const char* key : {"player:3", "player:1", "player:20", "playe", "score", "player:2"})
	{
		values.Set(key, std::string("v"), true);
	}
	// Not synced and still waiting, yet the find must list it, so starting the find writes it
	// first.
	values.Set("player:0", int32_t(0), false);
	other.Set("player:9", int32_t(0), true);

	int handle = values.StartFind("player:");
	ASSERT_GT(handle, 0);
	EXPECT_EQ(values.NextFound(handle), "player:0");
	// Changes after the start are not seen by the find, but by a new one.
	values.Set("player:15", std::string("new"), true);
	values.Delete("player:3", true);
	// Waiting values set after the start stay hidden as well, not only those written to the
	// database.
	values.Set("player:4", std::string("new"), false);
	std::vector<std::string> rest;
	while (auto key = values.NextFound(handle))
	{
		rest.push_back(*key);
	}
	// The order is by bytes and not by number: "player:20" comes before "player:3" because '2' is
	// less than '3'. The deleted "player:3" is still listed, since it existed at the start.
	EXPECT_THAT(rest, ElementsAre("player:1", "player:2", "player:20", "player:3"));
	// A finished find keeps giving nothing, and so does its handle once ended.
	EXPECT_FALSE(values.NextFound(handle));
	values.EndFind(handle);
	EXPECT_FALSE(values.NextFound(handle));

	EXPECT_THAT(FindAll(values, "player:"),
	            ElementsAre("player:0", "player:1", "player:15", "player:2", "player:20", "player:4"));
	// Another resource's handle names nothing here.
	int foreign = other.StartFind("");
	EXPECT_FALSE(values.NextFound(foreign));
	// The attempt through the wrong resource did not move the find forward.
	EXPECT_EQ(other.NextFound(foreign), "player:9");
}

TEST_F(KvpTest, AtMost64FindsAreOpenAtOnce)
{
	auto store = OpenStore();
	ResourceKvp values(store.get(), "game");
	std::vector<int> handles;
	for (size_t i = 0; i < ResourceKvp::kMaxOpenFinds; ++i)
	{
		handles.push_back(values.StartFind(""));
		EXPECT_GT(handles.back(), 0);
	}
	// The 65th find is refused with -1 and a warning; the open ones are not closed to make room.
	EXPECT_EQ(values.StartFind(""), -1);
	EXPECT_THAT(Prints(), HasSubstr("Resource game: 64 finds are open already"));
	// Ending a single find frees one place, and EndFinds frees all of them.
	values.EndFind(handles.front());
	EXPECT_GT(values.StartFind(""), 0);
	values.EndFinds();
	EXPECT_GT(values.StartFind(""), 0);
}

TEST_F(KvpTest, ADatabaseThatCannotOpenIsLeftAsItWas)
{
	{
		auto store = OpenStore();
		ResourceKvp(store.get(), "bank").Set("k", std::string("v"), true);
	}
	std::filesystem::path db = DatabasePath();

	// Locked: another process holds the database's lock.
	int ready[2];
	// Through the pipe the child tells whether it got the lock, so the parent does not try to open
	// the database too early.
	ASSERT_EQ(pipe(ready), 0);
	// Locks taken with fcntl belong to a process and do not conflict within it, so a second
	// process has to hold this one.
	pid_t holder = fork();
	if (holder == 0)
	{
		int lock = ::open((db / "LOCK").c_str(), O_RDWR);
		// Start and length stay 0, which covers the whole file.
		struct flock whole = {};
		whole.l_type = F_WRLCK;
		whole.l_whence = SEEK_SET;
		char held = fcntl(lock, F_SETLK, &whole) == 0 ? 'y' : 'n';
		(void)!write(ready[1], &held, 1);
		// The lock ends with the process, so the child waits here until it is killed.
		pause();
		_exit(0);
	}
	char held = 0;
	// Blocks until the child has written its answer.
	ASSERT_EQ(read(ready[0], &held, 1), 1);
	::close(ready[0]);
	::close(ready[1]);
	ASSERT_EQ(held, 'y');
	// Taken after the child has its lock, so that any difference comes from the attempt to open.
	auto before = Contents(db);
	std::string error;
	EXPECT_FALSE(KvpStore::Open(db.string(), &error));
	// Ends and reaps the child before the results are checked, so it is not left behind when a
	// check fails.
	kill(holder, SIGKILL);
	waitpid(holder, nullptr, 0);
	EXPECT_THAT(error, HasSubstr("LOCK"));
	EXPECT_EQ(Contents(db), before);

	// Corrupt: its CURRENT names no manifest.
	{
		// CURRENT holds the name of the manifest RocksDB starts from; this one does not exist.
		std::ofstream current(db / "CURRENT", std::ios::trunc);
		current << "MANIFEST-999999\n";
	}
	before = Contents(db);
	// Emptied, so that the text checked next comes from this attempt and not from the one before.
	error.clear();
	EXPECT_FALSE(KvpStore::Open(db.string(), &error));
	EXPECT_THAT(error, HasSubstr("MANIFEST-999999"));
	EXPECT_EQ(Contents(db), before);

	// Not a folder at all.
	std::filesystem::path file = m_folder.Path() / "plain-file";
	// The temporary stream closes at the end of the statement, so the text is on disk before the
	// file is used as a database path.
	std::ofstream(file) << "not a database";
	error.clear();
	EXPECT_FALSE(KvpStore::Open(file.string(), &error));
	EXPECT_FALSE(error.empty());
	EXPECT_EQ(Contents(m_folder.Path()).at(file.string()), std::hash<std::string>()("not a database"));
}

TEST_F(KvpTest, AServiceWhoseStoreCannotOpenReportsOnceAndRefusesWithAWarningPerResource)
{
	std::filesystem::path file = m_folder.Path() / "plain-file";
	std::ofstream(file) << "x";
	// The path names a plain file, so no database can be opened there.
	KvpService service([&] { return file.string(); });
	service.Open();
	bool ran = false;
	// With returns false and does not run the callback, so callers must not count on it having
	// run. Two refusals for bank lead to one warning, and shop gets its own.
	EXPECT_FALSE(service.With("bank", [&](ResourceKvp&) { ran = true; }));
	EXPECT_FALSE(service.With("bank", [&](ResourceKvp&) { ran = true; }));
	EXPECT_FALSE(service.With("shop", [&](ResourceKvp&) { ran = true; }));
	EXPECT_FALSE(ran);
	std::string prints = Prints();
	EXPECT_THAT(prints, HasSubstr("The key-value store at " + file.string() + " could not be opened: "));
	EXPECT_EQ(prints.find("could not be opened"), prints.rfind("could not be opened"));
	EXPECT_THAT(prints, HasSubstr("Resource bank: stored values are refused"));
	EXPECT_THAT(prints, HasSubstr("Resource shop: stored values are refused"));
	EXPECT_EQ(prints.find("Resource bank"), prints.rfind("Resource bank"));
}

TEST_F(KvpTest, AServiceWritesWaitingValuesAtAResourceStopAndAtClose)
{
	{
		KvpService service([&] { return DatabasePath(); });
		service.With("bank", [](ResourceKvp& values) { values.Set("stopped", int32_t(1), false); });
		// Stopping writes what bank has waiting, and the resource can use the service again right
		// after it.
		service.StopResource("bank");
		service.With("bank", [](ResourceKvp& values) { values.Set("closed", int32_t(2), false); });
		service.With("shop", [](ResourceKvp& values) { values.Set("framed", int32_t(3), false); });
		// Stands for the end of a frame, which writes the waiting values of all resources.
		service.FlushAll();
		service.With("shop", [](ResourceKvp& values) { values.Set("closed", int32_t(4), false); });
		service.Close();
		// A closed service refuses the call and does not open the store again.
		EXPECT_FALSE(service.With("bank", [](ResourceKvp&) {}));
	}
	// Reads through a new store, so only values that reached the database are found: one from the
	// stop, one from the flush and two from the close.
	auto store = OpenStore();
	EXPECT_EQ(ResourceKvp(store.get(), "bank").Get("stopped"), KvpValue(int32_t(1)));
	EXPECT_EQ(ResourceKvp(store.get(), "bank").Get("closed"), KvpValue(int32_t(2)));
	EXPECT_EQ(ResourceKvp(store.get(), "shop").Get("framed"), KvpValue(int32_t(3)));
	EXPECT_EQ(ResourceKvp(store.get(), "shop").Get("closed"), KvpValue(int32_t(4)));
}

TEST_F(KvpTest, AResourceWhoseNameHoldsAColonIsRefused)
{
	KvpService service([&] { return DatabasePath(); });
	EXPECT_FALSE(service.With("a:b", [](ResourceKvp&) {}));
	EXPECT_THAT(Prints(), HasSubstr("Resource a:b: stored values are refused to a resource whose name holds ':'."));
	// The same service accepts a name without a colon, so the refusal is for the name and not for
	// the store.
	EXPECT_TRUE(service.With("a", [](ResourceKvp&) {}));
}
}
}
