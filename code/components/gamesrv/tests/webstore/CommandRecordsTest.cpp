// The record of the webstore commands that ran, on the server's key-value
// store: durable before a command runs, kept outside every resource's
// keys, carried across a restart, and forgotten only once the store has
// both accepted the report and stopped listing the command.

#include "GamesrvTestSupport.h"
#include "scripting/KvpStore.h"
#include "scripting/ResourceKvp.h"
#include "webstore/RanCommands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ky
{
namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class WebstoreRanCommands : public ::testing::Test
{
protected:
	std::unique_ptr<KvpStore> Open()
	{
		std::string error;
		auto store = KvpStore::Open((folder.Path() / "db").string(), &error);
		EXPECT_TRUE(store) << error;
		return store;
	}

	std::vector<std::string> KeysUnder(KvpStore& store, const std::string& prefix)
	{
		std::vector<std::string> keys;
		auto cursor = store.Find(prefix);
		while (auto key = cursor->Next())
		{
			keys.push_back(*key);
		}
		return keys;
	}

	test::ScratchFolder folder;
};

TEST_F(WebstoreRanCommands, RecordedCommandsAreKnownAfterARestartUntilReported)
{
	{
		auto store = Open();
		RanCommands ran;
		std::string error;
		ASSERT_TRUE(ran.Record(*store, {4, 2}, &error)) << error;
		EXPECT_TRUE(ran.Contains(2));
		EXPECT_THAT(ran.Unreported(), ElementsAre(2, 4));
	}
	auto store = Open();
	RanCommands ran;
	ran.Load(*store);
	EXPECT_TRUE(ran.Contains(4));
	EXPECT_FALSE(ran.Contains(3));
	EXPECT_THAT(ran.Unreported(), ElementsAre(2, 4));

	std::string error;
	ASSERT_TRUE(ran.MarkReported(*store, {2}, 0, &error)) << error;
	EXPECT_THAT(ran.Unreported(), ElementsAre(4));
	RanCommands reloaded;
	reloaded.Load(*store);
	EXPECT_THAT(reloaded.Unreported(), ElementsAre(4));
	EXPECT_TRUE(reloaded.Contains(2)) << "reported, but the store may still list it";
}

TEST_F(WebstoreRanCommands, ReportedCommandIsForgottenOnlyByALaterFetchThatNoLongerListsIt)
{
	auto store = Open();
	RanCommands ran;
	std::string error;
	ASSERT_TRUE(ran.Record(*store, {1, 2}, &error));
	// Accepted after 3 fetches had been sent.
	ASSERT_TRUE(ran.MarkReported(*store, {1, 2}, 3, &error));

	// Fetch 3 was sent before the report was accepted: it proves nothing.
	ASSERT_TRUE(ran.ForgetUnlisted(*store, {}, 3, &error));
	EXPECT_TRUE(ran.Contains(1));
	// Fetch 4 still lists 2, a store lagging behind its own deletes.
	ASSERT_TRUE(ran.ForgetUnlisted(*store, {2}, 4, &error));
	EXPECT_FALSE(ran.Contains(1));
	EXPECT_TRUE(ran.Contains(2));
	ASSERT_TRUE(ran.ForgetUnlisted(*store, {}, 5, &error));
	EXPECT_FALSE(ran.Contains(2));
	EXPECT_THAT(KeysUnder(*store, ":webstore:"), IsEmpty());
}

TEST_F(WebstoreRanCommands, RecordsLieOutsideEveryResourcesKeys)
{
	auto store = Open();
	RanCommands ran;
	std::string error;
	ASSERT_TRUE(ran.Record(*store, {7}, &error));
	EXPECT_THAT(KeysUnder(*store, ""), ElementsAre(":webstore:ran:7"));

	// A resource's keys all begin with its name and ':', and no resource
	// has an empty name: none of them reaches the record.
	ResourceKvp resource(store.get(), "webstore");
	resource.Set(":ran:7", std::string("forged"), true);
	int find = resource.StartFind("");
	EXPECT_EQ(resource.NextFound(find), ":ran:7");
	EXPECT_FALSE(resource.NextFound(find));
	resource.EndFind(find);

	RanCommands reloaded;
	reloaded.Load(*store);
	EXPECT_TRUE(reloaded.Contains(7));
	EXPECT_THAT(reloaded.Unreported(), ElementsAre(7));
}
}
}
