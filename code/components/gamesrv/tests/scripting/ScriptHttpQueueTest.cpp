// The gates of the scripts' HTTP requests: a resource's requests in
// flight, the requests sent to one host, both in the order the requests
// came; requests held back too long come back expired; a dropped
// resource's requests go and free their places.

#include "scripting/ScriptHttpQueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ky
{
namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;
using Clock = ScriptHttpQueue::Clock;

std::vector<int> Ids(const std::vector<ScriptHttpQueue::Entry>& entries)
{
	std::vector<int> ids;
	for (const auto& entry : entries)
	{
		ids.push_back(entry.id);
	}
	return ids;
}

// Three in flight per resource, two sent per host, a wait of ten seconds.
class ScriptHttpQueueGates : public ::testing::Test
{
protected:
	ScriptHttpQueue::Moves Add(int id, const std::string& resource, const std::string& host)
	{
		ScriptHttpQueue::Moves moves;
		queue.Add({id, resource, host, {}, now}, now, moves);
		return moves;
	}

	ScriptHttpQueue::Moves Finish(int id, bool sent = true)
	{
		ScriptHttpQueue::Moves moves;
		EXPECT_EQ(queue.Finish(id, now, moves), sent) << id;
		return moves;
	}

	ScriptHttpQueue queue{3, 2, 10s};
	Clock::time_point now = Clock::now();
};

TEST_F(ScriptHttpQueueGates, AHostGetsAsManyAtOnceAsItHasConnectionsAndTheRestInOrder)
{
	EXPECT_THAT(Ids(Add(1, "a", "h:80").send), ElementsAre(1));
	EXPECT_THAT(Ids(Add(2, "b", "h:80").send), ElementsAre(2));
	EXPECT_THAT(Ids(Add(3, "a", "h:80").send), IsEmpty());
	EXPECT_THAT(Ids(Add(4, "b", "h:80").send), IsEmpty());
	// Another host is not held back by this one.
	EXPECT_THAT(Ids(Add(5, "a", "other:80").send), ElementsAre(5));
	EXPECT_THAT(Ids(Finish(2).send), ElementsAre(3));
	EXPECT_THAT(Ids(Finish(5).send), IsEmpty());
	EXPECT_THAT(Ids(Finish(1).send), ElementsAre(4));
	EXPECT_TRUE(queue.IsSending(3));
	EXPECT_FALSE(queue.IsSending(1));
}

TEST_F(ScriptHttpQueueGates, AResourceHasAtMostItsLimitInFlightWhereverTheyGo)
{
	Add(1, "a", "h1:80");
	Add(2, "a", "h1:80");
	Add(3, "a", "h1:80");
	// The fourth would go to a free host, but its resource is full: three
	// are in flight, one of them waiting for its host.
	EXPECT_THAT(Ids(Add(4, "a", "h2:80").send), IsEmpty());
	EXPECT_THAT(Ids(Add(5, "b", "h2:80").send), ElementsAre(5));
	// The one that ends lets the waiting one of h1 go, and the fourth past
	// its resource's gate.
	EXPECT_THAT(Ids(Finish(1).send), UnorderedElementsAre(3, 4));
}

TEST_F(ScriptHttpQueueGates, RequestsHeldBackTooLongExpireAtEitherGateAndFreeTheirPlace)
{
	Add(1, "a", "h:80");
	Add(2, "a", "h:80");
	Add(3, "a", "h:80");  // waits for its host
	now += 6s;
	Add(4, "a", "h:80");  // waits for its resource
	now += 5s;
	ScriptHttpQueue::Moves moves;
	queue.Expire(now, moves);
	EXPECT_THAT(Ids(moves.expired), ElementsAre(3));
	// Its place at the resource's gate went to the fourth, which waits for
	// the host in turn.
	EXPECT_THAT(Ids(moves.send), IsEmpty());
	now += 5s;
	// At its turn, one that waited too long is not sent, and the next is.
	Add(5, "a", "h:80");
	moves = Finish(1);
	EXPECT_THAT(Ids(moves.expired), ElementsAre(4));
	EXPECT_THAT(Ids(moves.send), ElementsAre(5));
	// Sent requests never expire.
	now += 60s;
	moves = {};
	queue.Expire(now, moves);
	EXPECT_THAT(Ids(moves.expired), IsEmpty());
	EXPECT_TRUE(queue.IsSending(2));
}

TEST_F(ScriptHttpQueueGates, ADroppedResourceGivesItsSentRequestsAndFreesTheirHost)
{
	Add(1, "a", "h:80");
	Add(2, "a", "h:80");
	Add(3, "a", "h:80");
	Add(4, "b", "h:80");
	Add(5, "a", "g:80");
	ScriptHttpQueue::Moves moves;
	EXPECT_THAT(queue.DropResource("a", now, moves), ElementsAre(1, 2));
	EXPECT_THAT(Ids(moves.send), ElementsAre(4));
	EXPECT_THAT(Ids(moves.expired), IsEmpty());
	// Its requests are forgotten: their ends free nothing, and it starts
	// afresh with its whole limit.
	EXPECT_THAT(Ids(Finish(1, false).send), IsEmpty());
	EXPECT_THAT(Ids(Add(6, "a", "g:80").send), ElementsAre(6));
	now += 60s;
	moves = {};
	queue.Expire(now, moves);
	EXPECT_THAT(Ids(moves.expired), IsEmpty());
}
}
}
