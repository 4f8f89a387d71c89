// The record of the webstore's commands on the server's key-value store:
// durable before a command runs, the store's and the id's, kept 400 days
// whatever the store lists meanwhile, due times carried across a restart,
// records of the old layout adopted rather than run again, and no value on
// disk that ends the load or lets a command run twice.

#include "GamesrvTestSupport.h"
#include "scripting/KvpStore.h"
#include "scripting/ResourceKvp.h"
#include "webstore/CommandRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rocksdb/write_batch.h>

namespace ky
{
namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr int64_t kDay = 24 * 3600 * 1000;
// Some day in 2024, on the system clock.
constexpr int64_t kNow = int64_t(19800) * kDay;
const std::string kStore = "https://store.example/api";
const std::string kOther = "http://127.0.0.1:8080";

class WebstoreCommandRecords : public ::testing::Test
{
protected:
	std::unique_ptr<KvpStore> Open()
	{
		std::string error;
		auto store = KvpStore::Open((folder.Path() / "db").string(), &error);
		EXPECT_TRUE(store) << error;
		return store;
	}

	CommandRecords Loaded(KvpStore& store, const std::string& address, int64_t now = kNow)
	{
		CommandRecords records;
		auto loaded = records.Load(store, address, now);
		EXPECT_TRUE(loaded) << loaded.error();
		return records;
	}

	std::vector<std::pair<std::string, std::string>> Everything(KvpStore& store)
	{
		std::vector<std::pair<std::string, std::string>> keys;
		auto cursor = store.Find("");
		while (auto key = cursor->Next())
		{
			std::string error;
			keys.emplace_back(*key, store.Get(*key, &error).value_or("?"));
		}
		return keys;
	}

	void Put(KvpStore& store, const std::vector<std::pair<std::string, std::string>>& values)
	{
		rocksdb::WriteBatch batch;
		for (const auto& [key, value] : values)
		{
			batch.Put(key, value);
		}
		std::string error;
		ASSERT_TRUE(store.Write(&batch, true, &error)) << error;
	}

	test::ScratchFolder folder;
	std::string error;
};

TEST_F(WebstoreCommandRecords, RecordedCommandsAreKnownAfterARestartUntilReportedAndAfter)
{
	{
		auto store = Open();
		auto records = Loaded(*store, kStore);
		ASSERT_TRUE(records.Record(*store, {4, 2}, kNow, &error)) << error;
		EXPECT_TRUE(records.Ran(2));
		EXPECT_THAT(records.Unreported(), ElementsAre(2, 4));
	}
	auto store = Open();
	auto records = Loaded(*store, kStore);
	EXPECT_TRUE(records.Ran(4));
	EXPECT_FALSE(records.Ran(3));
	EXPECT_THAT(records.Unreported(), ElementsAre(2, 4));

	ASSERT_TRUE(records.MarkReported(*store, {2, 3}, &error)) << error;
	EXPECT_THAT(records.Unreported(), ElementsAre(4));
	EXPECT_FALSE(records.Ran(3)) << "a report names no command that did not run here";
	auto reloaded = Loaded(*store, kStore);
	EXPECT_THAT(reloaded.Unreported(), ElementsAre(4));
	EXPECT_TRUE(reloaded.Ran(2));
	EXPECT_THAT(Everything(*store), ElementsAre(Pair(":webstore:cmd:" + kStore + ":2", "reported 1710720000000"),
	                                            Pair(":webstore:cmd:" + kStore + ":4", "ran 1710720000000")));
}

TEST_F(WebstoreCommandRecords, AnIdIsTheStoresOwnSoAnotherStoresSameIdIsNew)
{
	auto store = Open();
	auto first = Loaded(*store, kStore);
	ASSERT_TRUE(first.Record(*store, {7}, kNow, &error));

	// An address that begins like the first, with ':' and digits after it.
	for (const std::string& address : {kOther, kStore + ":7", kStore + "/v2", std::string("https://store.example")})
	{
		auto other = Loaded(*store, address);
		EXPECT_FALSE(other.Ran(7)) << address;
		EXPECT_THAT(other.Unreported(), IsEmpty()) << address;
	}
	auto back = Loaded(*store, kStore);
	EXPECT_TRUE(back.Ran(7));
	EXPECT_THAT(back.Unreported(), ElementsAre(7)) << "reported to the store that listed it, once back";
}

TEST_F(WebstoreCommandRecords, ARunIdIsKeptFourHundredDaysWhateverTheStoreListsThenOnlyWhileListed)
{
	auto store = Open();
	auto records = Loaded(*store, kStore);
	ASSERT_TRUE(records.Record(*store, {1, 2}, kNow, &error));
	ASSERT_TRUE(records.MarkReported(*store, {1, 2}, &error));

	// Unlisted, relisted, unlisted: the lagging store of any age up to 400 days.
	for (int64_t day : {0, 1, 30, 200, 399, 400})
	{
		ASSERT_TRUE(records.AfterFetch(*store, {}, kNow + day * kDay, &error)) << error;
		ASSERT_TRUE(records.AfterFetch(*store, {1, 2}, kNow + day * kDay, &error)) << error;
		EXPECT_TRUE(records.Ran(1) && records.Ran(2)) << day;
	}
	// Past 400 days, a record goes once a fetch no longer lists it.
	ASSERT_TRUE(records.AfterFetch(*store, {2}, kNow + 401 * kDay, &error));
	EXPECT_FALSE(records.Ran(1));
	EXPECT_TRUE(records.Ran(2)) << "still listed";
	ASSERT_TRUE(records.AfterFetch(*store, {}, kNow + 402 * kDay, &error));
	EXPECT_FALSE(records.Ran(2));
	EXPECT_THAT(Everything(*store), IsEmpty());
}

TEST_F(WebstoreCommandRecords, OtherStoresRecordsAgeOutAtALoadAndUnreportedOnesOfThisStoreStay)
{
	auto store = Open();
	{
		auto old = Loaded(*store, kOther);
		ASSERT_TRUE(old.Record(*store, {1}, kNow, &error));
		ASSERT_TRUE(old.Record(*store, {2}, kNow + 10 * kDay, &error));
		ASSERT_TRUE(old.KeepDue(*store, {{3, kNow + 2 * kDay}}, &error));
	}
	CommandRecords records;
	auto loaded = records.Load(*store, kStore, kNow + 401 * kDay);
	ASSERT_TRUE(loaded) << loaded.error();
	EXPECT_EQ(loaded->removed, 1u);
	loaded = records.Load(*store, kStore, kNow + 403 * kDay);
	ASSERT_TRUE(loaded);
	EXPECT_EQ(loaded->removed, 1u) << "the due record, 400 days after it fell due";
	auto back = Loaded(*store, kOther, kNow + 403 * kDay);
	EXPECT_FALSE(back.Ran(1));
	EXPECT_TRUE(back.Ran(2));
	EXPECT_FALSE(back.DueAt(3));
}

TEST_F(WebstoreCommandRecords, DueTimesOutliveARestartAndGoWhenTheStoreStopsListingThem)
{
	{
		auto store = Open();
		auto records = Loaded(*store, kStore);
		ASSERT_TRUE(records.KeepDue(*store, {{5, kNow + 10000}, {6, kNow + 60000}}, &error)) << error;
	}
	auto store = Open();
	auto records = Loaded(*store, kStore);
	EXPECT_EQ(records.DueAt(5), kNow + 10000);
	EXPECT_FALSE(records.Ran(5)) << "due is not ran";
	EXPECT_THAT(records.Unreported(), IsEmpty());

	// The same time again, up to a second off, is not written; another is.
	ASSERT_TRUE(records.KeepDue(*store, {{5, kNow + 10999}, {6, kNow + 90000}}, &error));
	EXPECT_EQ(records.DueAt(5), kNow + 10000);
	EXPECT_EQ(records.DueAt(6), kNow + 90000);

	// Running turns the due record into the run's; a refund removes it.
	ASSERT_TRUE(records.Record(*store, {5}, kNow + 11000, &error));
	EXPECT_FALSE(records.DueAt(5));
	ASSERT_TRUE(records.KeepDue(*store, {{5, kNow + 20000}}, &error));
	EXPECT_TRUE(records.Ran(5)) << "a due time never overwrites a run";
	ASSERT_TRUE(records.AfterFetch(*store, {5}, kNow + 12000, &error));
	EXPECT_FALSE(records.DueAt(6));
	EXPECT_THAT(Everything(*store), ElementsAre(Pair(":webstore:cmd:" + kStore + ":5", "ran 1710720011000")));
}

TEST_F(WebstoreCommandRecords, OldLayoutIsAdoptedByTheLoadedStoreAndNeverRunsAgain)
{
	auto store = Open();
	Put(*store, {{":webstore:ran:7", "ran"}, {":webstore:ran:8", "reported"}, {":webstore:ran:-3", "reported"},
	             {":webstore:ran:x9", "ran"}, {":webstore:cmd:" + kStore + ":8", "due 1"}});
	CommandRecords records;
	auto loaded = records.Load(*store, kStore, kNow);
	ASSERT_TRUE(loaded) << loaded.error();
	EXPECT_EQ(loaded->adopted, 3u);
	EXPECT_TRUE(records.Ran(7) && records.Ran(8) && records.Ran(-3));
	EXPECT_THAT(records.Unreported(), ElementsAre(7));

	// Written under the new layout, as run at the load, and kept from then.
	auto reloaded = Loaded(*store, kStore, kNow + 399 * kDay);
	ASSERT_TRUE(reloaded.AfterFetch(*store, {}, kNow + 399 * kDay, &error));
	EXPECT_TRUE(reloaded.Ran(7) && reloaded.Ran(8) && reloaded.Ran(-3));
	EXPECT_THAT(Everything(*store), ElementsAre(Pair(":webstore:cmd:" + kStore + ":-3", "reported 1710720000000"),
	                                            Pair(":webstore:cmd:" + kStore + ":7", "ran 1710720000000"),
	                                            Pair(":webstore:cmd:" + kStore + ":8", "reported 1710720000000"),
	                                            Pair(":webstore:ran:x9", "ran")));
	EXPECT_FALSE(Loaded(*store, kOther).Ran(7));
}

// Whatever a record's value on disk, the load goes on, and a command whose
// record cannot be read counts as run.
TEST_F(WebstoreCommandRecords, UnreadableValuesAreTakenAsRunAndReported)
{
	auto store = Open();
	const std::string prefix = ":webstore:cmd:" + kStore + ":";
	const std::string hostile[] = {"", "ran", "ran ", "ran x", "ran 1 2", "done 5", "due 99999999999999999999",
	                               " ran 5", "RAN 5", std::string("ran\0 5", 6), "reported -", "due +5"};
	std::vector<std::pair<std::string, std::string>> values;
	for (size_t i = 0; i < std::size(hostile); ++i)
	{
		values.emplace_back(prefix + std::to_string(i), hostile[i]);
	}
	// Keys this code never writes are left alone.
	values.emplace_back(":webstore:cmd:no-id", "ran 1");
	values.emplace_back(prefix + "1x", "ran 1");
	values.emplace_back(prefix, "ran 1");
	Put(*store, values);

	CommandRecords records;
	auto loaded = records.Load(*store, kStore, kNow);
	ASSERT_TRUE(loaded) << loaded.error();
	EXPECT_EQ(loaded->unreadable, std::size(hostile));
	for (size_t i = 0; i < std::size(hostile); ++i)
	{
		EXPECT_TRUE(records.Ran(int64_t(i))) << hostile[i];
	}
	EXPECT_THAT(records.Unreported(), IsEmpty());
	auto reloaded = Loaded(*store, kStore);
	EXPECT_TRUE(reloaded.Ran(0));
	CommandRecords again;
	EXPECT_EQ(again.Load(*store, kStore, kNow)->unreadable, 0u) << "written as read";
}

TEST_F(WebstoreCommandRecords, RecordsLieOutsideEveryResourcesKeys)
{
	auto store = Open();
	auto records = Loaded(*store, kStore);
	ASSERT_TRUE(records.Record(*store, {7}, kNow, &error));

	// A resource's keys all begin with its name and ':', and no resource
	// has an empty name: none of them reaches the record.
	ResourceKvp resource(store.get(), "webstore");
	resource.Set(":cmd:" + kStore + ":8", std::string("ran 1"), true);
	int find = resource.StartFind("");
	EXPECT_EQ(resource.NextFound(find), ":cmd:" + kStore + ":8");
	EXPECT_FALSE(resource.NextFound(find));
	resource.EndFind(find);

	auto reloaded = Loaded(*store, kStore);
	EXPECT_TRUE(reloaded.Ran(7));
	EXPECT_FALSE(reloaded.Ran(8));
}

TEST_F(WebstoreCommandRecords, NothingIsWrittenBeforeAStoreIsLoaded)
{
	auto store = Open();
	CommandRecords records;
	EXPECT_FALSE(records.Record(*store, {1}, kNow, &error));
	EXPECT_EQ(error, "no store's records are loaded");
	EXPECT_FALSE(records.Ran(1));
	EXPECT_THAT(Everything(*store), IsEmpty());
}
}
}
