// The ban list and its file: bans found by any identifier, timed bans that
// end, numbers never given twice, the file read back by a new list, and a
// file that cannot be read kept aside rather than overwritten. Also what
// the list says: durations as typed, ends in UTC, refusals.

#include "GamesrvTestSupport.h"
#include "clients/BanList.h"
#include "clients/BanTexts.h"
#include "clients/PlayerLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ky
{
namespace
{
namespace fs = std::filesystem;

constexpr int64_t kNow = 1700000000;

class BanLists : public ::testing::Test
{
protected:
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

	test::ScratchFolder scratch;
	const fs::path folder = scratch.Path();
	const std::string path = (folder / "bans.json").string();
};

TEST_F(BanLists, FindsABanByAnyIdentifierUntilItEnds)
{
	BanList list(path);
	ASSERT_EQ(list.Load(), std::nullopt);
	std::string error;
	Ban timed = list.Add(Make({"ip:192.0.2.1", "license:abc"}, kNow + 60), &error);
	EXPECT_EQ(error, "");
	EXPECT_EQ(timed.id, 1u);

	EXPECT_TRUE(list.FindFor({"ip:198.51.100.7", "LICENSE:ABC"}, kNow));
	EXPECT_FALSE(list.FindFor({"ip:198.51.100.7"}, kNow));
	EXPECT_TRUE(list.FindFor({"ip:192.0.2.1"}, kNow + 59));
	EXPECT_FALSE(list.FindFor({"ip:192.0.2.1"}, kNow + 60));
	EXPECT_TRUE(list.Active(kNow + 60).empty());
}

TEST_F(BanLists, FileHoldsTheListForTheNextStart)
{
	{
		BanList list(path);
		ASSERT_EQ(list.Load(), std::nullopt);
		std::string error;
		list.Add(Make({"ip:192.0.2.1"}, std::nullopt), &error);
		list.Add(Make({"ip:192.0.2.2"}, kNow + 3600, "spam"), &error);
		list.Add(Make({"ip:192.0.2.3"}, kNow + 10), &error);
		EXPECT_EQ(list.RemoveNumbered(1, kNow, &error).size(), 1u);
		EXPECT_EQ(error, "");
	}
	BanList again(path);
	ASSERT_EQ(again.Load(), std::nullopt);
	auto active = again.Active(kNow);
	ASSERT_EQ(active.size(), 2u);
	EXPECT_EQ(active[0].id, 2u);
	EXPECT_EQ(active[0].identifiers, std::vector<std::string>{"ip:192.0.2.2"});
	EXPECT_EQ(active[0].reason, "spam");
	EXPECT_EQ(active[0].until, kNow + 3600);
	EXPECT_EQ(active[0].by, "console");
	// A number lifted is not given again.
	std::string error;
	EXPECT_EQ(again.Add(Make({"ip:192.0.2.4"}, std::nullopt), &error).id, 4u);
	// An ended ban goes with the next write.
	Ban later = Make({"ip:192.0.2.5"}, std::nullopt);
	later.since = kNow + 20;
	again.Add(later, &error);
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	EXPECT_EQ(text.str().find("192.0.2.3"), std::string::npos) << text.str();
}

TEST_F(BanLists, LiftsEveryBanThatHoldsAnIdentifier)
{
	BanList list(path);
	std::string error;
	list.Add(Make({"ip:192.0.2.1", "license:abc"}, std::nullopt), &error);
	list.Add(Make({"ip:192.0.2.1"}, kNow + 60), &error);
	list.Add(Make({"ip:192.0.2.9"}, std::nullopt), &error);
	EXPECT_EQ(list.RemoveHolding("IP:192.0.2.1", kNow, &error).size(), 2u);
	EXPECT_TRUE(list.RemoveNumbered(7, kNow, &error).empty());
	ASSERT_EQ(list.Active(kNow).size(), 1u);
	EXPECT_EQ(list.Active(kNow)[0].id, 3u);
}

TEST_F(BanLists, UnreadableFileIsKeptAsideAndNotOverwritten)
{
	const char* texts[] = {"not json", "{\"bans\": {}}", "{\"bans\": [{\"id\": 1, \"identifiers\": []}]}",
	                       "{\"bans\": [{\"id\": 0, \"identifiers\": [\"ip:1\"], \"reason\": \"r\", \"since\": 1, "
	                       "\"until\": null}]}"};
	for (const char* text : texts)
	{
		SCOPED_TRACE(text);
		fs::remove(path + ".unreadable");
		std::ofstream(path) << text;
		BanList list(path);
		auto problem = list.Load();
		ASSERT_TRUE(problem);
		EXPECT_NE(problem->find("it is kept as " + path + ".unreadable"), std::string::npos) << *problem;
		EXPECT_FALSE(fs::exists(path));
		std::ifstream kept(path + ".unreadable");
		std::stringstream held;
		held << kept.rdbuf();
		EXPECT_EQ(held.str(), text);
		EXPECT_TRUE(list.Active(kNow).empty());
	}
}

TEST_F(BanLists, WriteThatFailsSaysWhyAndTheBanStillHolds)
{
	BanList list((folder / "missing" / "bans.json").string());
	std::string error;
	list.Add(Make({"ip:192.0.2.1"}, std::nullopt), &error);
	EXPECT_NE(error.find("could not write"), std::string::npos) << error;
	EXPECT_TRUE(list.FindFor({"ip:192.0.2.1"}, kNow));
}

TEST(BanTexts, DurationsAreANumberAndAUnit)
{
	struct Case
	{
		const char* text;
		std::optional<int64_t> seconds;
	};
	const Case cases[] = {
	    {"30s", 30},           {"10m", 600},          {"2h", 7200},          {"7d", 604800},      {"2w", 1209600},
	    {"0m", std::nullopt},  {"10", std::nullopt},  {"h", std::nullopt},   {"1.5h", std::nullopt},
	    {"5y", std::nullopt},  {"cheating", std::nullopt}, {"5300w", std::nullopt}, {"5200w", 5200 * int64_t(604800)},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(ParseBanDuration(c.text), c.seconds) << c.text;
	}
}

TEST(BanTexts, SayWhoWhyAndUntilWhen)
{
	Ban ban;
	ban.id = 3;
	ban.identifiers = {"ip:192.0.2.1", "license:abc"};
	ban.name = "ann";
	ban.reason = "cheating";
	ban.until = 1700003600;
	EXPECT_EQ(FormatBanTime(1700003600), "2023-11-14 23:13:20 UTC");
	EXPECT_EQ(DescribeBan(ban), "#3 ann (ip:192.0.2.1 license:abc), until 2023-11-14 23:13:20 UTC: cheating");
	EXPECT_EQ(BanRefusalText(ban),
	          "You are banned from this server: cheating. The ban ends at 2023-11-14 23:13:20 UTC.");
	ban.until.reset();
	ban.name.clear();
	ban.reason = "Banned by the server's operator.";
	EXPECT_EQ(DescribeBan(ban), "#3 (ip:192.0.2.1 license:abc), permanent: Banned by the server's operator.");
	EXPECT_EQ(BanRefusalText(ban), "You are banned from this server: Banned by the server's operator. The ban does not end.");
}

TEST(PlayerLines, ReasonOfSeveralLinesIsOne)
{
	EXPECT_EQ(OneLine("Timed out.\nCommand list:\nmsgFrame\n"), "Timed out. / Command list: / msgFrame");
	EXPECT_EQ(OneLine("bye\r\n"), "bye");
	EXPECT_EQ(OneLine(""), "");
}
}
}
