#include "core/TimedCallbacks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// Frames of 50 ms from a start time; the log records the frame each ran in.
struct Frames
{
	ky::TimedCallbacks callbacks;
	int64_t time;
	std::vector<int64_t> log;

	void Run(int count)
	{
		for (int i = 0; i < count; ++i)
		{
			time += 50;
			callbacks.RunDue(time);
		}
	}
};

class TimedCallbacksAt : public ::testing::TestWithParam<int64_t>
{
};

// Server times past 2^31 ms (24.8 days) and past 2^32 must not make an armed
// callback due at once.
TEST_P(TimedCallbacksAt, RunOnceInTheFirstFrameThatReachesThem)
{
	Frames frames{{}, GetParam(), {}};
	int64_t due = frames.time + 120;
	frames.callbacks.Arm([&] { frames.log.push_back(frames.time); }, due);

	frames.Run(2);
	EXPECT_TRUE(frames.log.empty()) << "ran before its time";

	frames.Run(4);
	ASSERT_EQ(frames.log.size(), 1u);
	EXPECT_EQ(frames.log[0], GetParam() + 150);
}

INSTANTIATE_TEST_SUITE_P(ServerTimes, TimedCallbacksAt,
                         ::testing::Values(int64_t{0}, (int64_t{1} << 31) - 60, (int64_t{1} << 31) + 1000,
                                           (int64_t{1} << 32) + 7));

TEST(TimedCallbacks, DueTimesRunInOrderAndACallbackArmedWhileRunningWaitsAFrame)
{
	Frames frames{{}, 0, {}};
	std::vector<int> order;
	frames.callbacks.Arm([&] { order.push_back(2); }, 40);
	frames.callbacks.Arm([&] {
		order.push_back(1);
		frames.callbacks.Arm([&] { order.push_back(3); }, 0);
	}, 10);

	frames.Run(1);
	EXPECT_EQ(order, (std::vector<int>{1, 2}));
	frames.Run(1);
	EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}
}
