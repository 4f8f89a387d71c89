// When fetched webstore commands fall due: offline ones after their delay,
// online-only ones once their player is on the server (and again when that
// player left before they ran), and what a later fetch changes.

#include "webstore/CommandSchedule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace ky
{
namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

WebstoreCommand Offline(int64_t id, int64_t delayMs = 0)
{
	return {id, "cmd " + std::to_string(id), WebstorePlayer{"license:off", "Off"}, false, delayMs};
}

WebstoreCommand Online(int64_t id, const std::string& identifier, int64_t delayMs = 0)
{
	return {id, "cmd " + std::to_string(id), WebstorePlayer{identifier, "On"}, true, delayMs};
}

class WebstoreSchedule : public ::testing::Test
{
protected:
	PlayerLookup Lookup()
	{
		return [this](const std::string& identifier) -> std::optional<uint32_t> {
			auto found = players.find(identifier);
			return found != players.end() ? std::optional(found->second) : std::nullopt;
		};
	}

	std::vector<int64_t> DueAt(int64_t now)
	{
		std::vector<int64_t> ids;
		for (const auto& due : schedule.TakeDue(now, Lookup(), 100))
		{
			ids.push_back(due.command.id);
		}
		return ids;
	}

	static bool None(int64_t) { return false; }
	static std::optional<int64_t> Unrecorded(int64_t) { return std::nullopt; }

	CommandSchedule schedule;
	std::map<std::string, uint32_t> players;
};

TEST_F(WebstoreSchedule, OfflineCommandsFallDueTheirDelayAfterTheFetchInThatOrder)
{
	schedule.Take({Offline(3, 500), Offline(1, 0), Offline(2, 500), Offline(4, 2000)}, 1000, None, Unrecorded);
	EXPECT_THAT(DueAt(1000), ElementsAre(1));
	EXPECT_THAT(DueAt(1499), IsEmpty());
	EXPECT_THAT(DueAt(1500), ElementsAre(2, 3));
	EXPECT_THAT(schedule.DueIds(), ElementsAre(4));
	EXPECT_THAT(DueAt(5000), ElementsAre(4));
	EXPECT_THAT(DueAt(9000), IsEmpty());
}

TEST_F(WebstoreSchedule, ManyDueCommandsAreTakenSomeAtATimeInTheirOrder)
{
	schedule.Take({Offline(4), Offline(2, 10), Offline(3), Offline(1, 10)}, 0, None, Unrecorded);
	auto ids = [](const std::vector<DueCommand>& due) {
		std::vector<int64_t> taken;
		for (const auto& command : due)
		{
			taken.push_back(command.command.id);
		}
		return taken;
	};
	EXPECT_THAT(ids(schedule.TakeDue(10, Lookup(), 3)), ElementsAre(3, 4, 1));
	EXPECT_THAT(ids(schedule.TakeDue(10, Lookup(), 3)), ElementsAre(2));
}

TEST_F(WebstoreSchedule, OnlineCommandWaitsForItsPlayerThenItsDelay)
{
	schedule.Take({Online(5, "ip:1", 1000)}, 0, None, Unrecorded);
	schedule.MatchPlayers(0, Lookup());
	EXPECT_THAT(DueAt(60000), IsEmpty());
	EXPECT_THAT(schedule.WaitingIds(), ElementsAre(5));

	players["ip:1"] = 12;
	schedule.MatchPlayers(70000, Lookup());
	EXPECT_THAT(DueAt(70999), IsEmpty());
	auto due = schedule.TakeDue(71000, Lookup(), 100);
	ASSERT_EQ(due.size(), 1u);
	EXPECT_EQ(due[0].command.id, 5);
	EXPECT_EQ(due[0].netId, 12u);
}

TEST_F(WebstoreSchedule, OnlineCommandWaitsAgainWhenItsPlayerLeftBeforeItRan)
{
	players["ip:1"] = 12;
	schedule.Take({Online(5, "ip:1", 1000)}, 0, None, Unrecorded);
	schedule.MatchPlayers(0, Lookup());
	players.clear();
	EXPECT_THAT(DueAt(1000), IsEmpty());
	EXPECT_THAT(schedule.WaitingIds(), ElementsAre(5));
	players["ip:1"] = 20;
	schedule.MatchPlayers(5000, Lookup());
	EXPECT_THAT(DueAt(5999), IsEmpty());
	EXPECT_THAT(DueAt(6000), ElementsAre(5));
}

TEST_F(WebstoreSchedule, OfflineCommandCarriesTheNetIdOfItsPlayerWhenOnline)
{
	players["license:off"] = 3;
	schedule.Take({Offline(1), {2, "say hi", std::nullopt, false, 0}}, 0, None, Unrecorded);
	auto due = schedule.TakeDue(0, Lookup(), 100);
	ASSERT_EQ(due.size(), 2u);
	EXPECT_EQ(due[0].netId, 3u);
	EXPECT_FALSE(due[1].netId);
}

// A due time recorded by an earlier run of the server (ms from now, negative
// once passed) is kept, so a delay runs out across restarts: at once when
// it passed, and never later than the command's own delay from now.
TEST_F(WebstoreSchedule, RecordedDueTimeIsKeptWithinZeroAndTheDelay)
{
	const std::map<int64_t, int64_t> recorded = {{1, 4000}, {2, -86400000}, {3, 7200000}, {4, 0}, {6, 500}};
	auto recordedDueIn = [&](int64_t id) -> std::optional<int64_t> {
		auto found = recorded.find(id);
		return found != recorded.end() ? std::optional(found->second) : std::nullopt;
	};
	schedule.Take({Offline(1, 10000), Offline(2, 10000), Offline(3, 3600000), Offline(4, 0), Offline(5, 10000),
	               Online(6, "ip:1", 1000)},
	              1000, None, recordedDueIn);
	EXPECT_THAT(schedule.DueTimes(),
	            ElementsAre(Pair(1, 5000), Pair(2, 1000), Pair(3, 3601000), Pair(4, 1000), Pair(5, 11000),
	                        Pair(6, 1500)));
	EXPECT_THAT(DueAt(1000), ElementsAre(2, 4));
	// An online_only one recorded once its player was there waits again
	// when they are not.
	EXPECT_THAT(DueAt(1500), IsEmpty());
	EXPECT_THAT(schedule.WaitingIds(), ElementsAre(6));
	// A known command keeps its time; a record no longer moves it.
	schedule.Take({Offline(1, 10000)}, 2000, None, [](int64_t) { return std::optional<int64_t>(0); });
	EXPECT_THAT(schedule.DueTimes(), ElementsAre(Pair(1, 5000)));
}

TEST_F(WebstoreSchedule, LaterFetchKeepsTimesForgetsUnlistedAndSkipsWhatRan)
{
	schedule.Take({Offline(1, 1000), Offline(2, 1000), Online(3, "ip:1")}, 0, None, Unrecorded);
	// The store dropped 2 (a refund) and lists 4, which ran already.
	schedule.Take({Offline(1, 1000), Online(3, "ip:1"), Offline(4)}, 900, [](int64_t id) { return id == 4; },
	              Unrecorded);
	EXPECT_THAT(schedule.DueIds(), ElementsAre(1));
	EXPECT_THAT(schedule.WaitingIds(), ElementsAre(3));
	EXPECT_THAT(DueAt(1000), ElementsAre(1));
	schedule.Take({}, 2000, None, Unrecorded);
	EXPECT_THAT(schedule.WaitingIds(), IsEmpty());
}
}
}
