// The host election's tally.

#include "messages/HostVotes.h"

#include <gtest/gtest.h>

namespace ky
{
namespace
{
TEST(HostVotes, AMajorityOfRoutedClientsIsNeeded)
{
	// The need is half the clients, rounded down, plus one: 5 / 2 + 1 = 3, and 1 even with nobody
	// routed.
	const std::pair<size_t, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 3}, {6, 4}, {10, 6}};
	for (auto [routed, needed] : cases)
	{
		EXPECT_EQ(HostVotes::Needed(routed), needed) << routed;
	}
}

TEST(HostVotes, EachClientVotesOnceUntilTheTallyIsCleared)
{
	HostVotes votes;
	EXPECT_EQ(votes.Vote(1, 9), 1);
	EXPECT_EQ(votes.Vote(1, 9), 1);
	// Client 1's vote is spent on 9, so 8 still has none.
	EXPECT_EQ(votes.Vote(1, 8), 0);
	EXPECT_EQ(votes.Vote(2, 9), 2);
	votes.Clear();
	EXPECT_EQ(votes.Vote(1, 8), 1);
}
}
}
