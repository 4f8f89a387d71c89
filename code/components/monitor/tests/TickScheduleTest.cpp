#include "TickSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using std::chrono::milliseconds;

// Each case runs ticks at the given loop times, from a grid that starts at 0
// with a 50 ms interval, and expects the waits the schedule gives back.
TEST(TickSchedule, KeepsTheGridThroughLateTicksAndRestartsItAfterAStall)
{
	struct Case
	{
		const char* name;
		std::vector<int> ranAt;
		std::vector<int> waits;
	};
	const Case cases[] = {
	    {"on time", {0, 50, 100}, {50, 50, 50}},
	    {"a late wake-up is not carried into the next interval", {0, 53, 100}, {50, 47, 50}},
	    {"late every time, the grid still holds", {2, 52, 102}, {48, 48, 48}},
	    {"a missed tick is skipped, not made up", {0, 100, 150}, {50, 50, 50}},
	    {"a stall of several intervals gives no burst", {0, 230, 280}, {50, 50, 50}},
	    {"a timer firing early waits out the rest", {0, 49, 100}, {50, 51, 50}},
	};
	for (const auto& testCase : cases)
	{
		ky::TickSchedule schedule(milliseconds(50), milliseconds(0));
		std::vector<int> waits;
		for (int at : testCase.ranAt)
		{
			waits.push_back(static_cast<int>(schedule.DelayAfterTick(milliseconds(at)).count()));
		}
		EXPECT_EQ(waits, testCase.waits) << testCase.name;
	}
}
}
