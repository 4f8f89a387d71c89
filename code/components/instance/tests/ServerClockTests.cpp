#include "ServerClock.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ServerClock, FirstCallIsZeroAndTimeNeverGoesBack)
{
	// The origin is the first call, however late in the process it comes.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(msec().count(), 0);

	auto previous = msec();
	for (int i = 0; i < 1000; ++i)
	{
		auto now = msec();
		ASSERT_GE(now, previous);
		previous = now;
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(15));
	EXPECT_GE(msec().count(), 15);
}
