// Handler work in turns: one turn is scheduled for any number of posts, a
// turn runs until the queue is empty or the frame's share is spent, and what
// is left waits for the next frame.

#include "http/HandlerTurns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using ky::HandlerTurns;

void Busy(std::chrono::milliseconds length)
{
	auto until = std::chrono::steady_clock::now() + length;
	while (std::chrono::steady_clock::now() < until)
	{
	}
}

TEST(HandlerTurns, PostsScheduleOneTurnThatRunsThemAllInOrder)
{
	int scheduled = 0;
	HandlerTurns turns(1s, [&] { ++scheduled; });
	std::vector<int> ran;
	std::thread([&] {
		for (int i = 0; i < 3; ++i)
		{
			turns.Post([&ran, i] { ran.push_back(i); });
		}
	}).join();
	EXPECT_EQ(scheduled, 1);
	EXPECT_TRUE(ran.empty());

	turns.RunTurn();
	EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
	// Work posted by the work itself runs in the same turn.
	turns.Post([&] { turns.Post([&] { ran.push_back(4); }); });
	EXPECT_EQ(scheduled, 2);
	turns.RunTurn();
	EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 4}));
	EXPECT_EQ(scheduled, 2);
}

TEST(HandlerTurns, ATurnStopsOnceTheFramesShareIsSpentAndTheNextFrameGoesOn)
{
	int scheduled = 0;
	HandlerTurns turns(5ms, [&] { ++scheduled; });
	int ran = 0;
	constexpr int kWork = 6;
	for (int i = 0; i < kWork; ++i)
	{
		turns.Post([&ran] {
			Busy(3ms);
			++ran;
		});
	}
	EXPECT_EQ(scheduled, 1);
	turns.RunTurn();
	// Two pieces spend the share; however slowly they ran, the turn stops.
	EXPECT_GE(ran, 1);
	EXPECT_LE(ran, 2);
	int afterFirst = ran;

	// Waiting for the frame, neither another turn nor a post goes on.
	turns.RunTurn();
	turns.Post([&ran] { ++ran; });
	EXPECT_EQ(ran, afterFirst);
	EXPECT_EQ(scheduled, 1);

	for (int frame = 0; frame < 2 * kWork && ran < kWork + 1; ++frame)
	{
		turns.StartFrame();
		turns.RunTurn();
	}
	EXPECT_EQ(ran, kWork + 1);
	EXPECT_GT(scheduled, 1);

	// Idle again: the next post schedules a turn at once.
	turns.StartFrame();
	turns.RunTurn();
	int idle = scheduled;
	turns.Post([] {});
	EXPECT_EQ(scheduled, idle + 1);
}
}
