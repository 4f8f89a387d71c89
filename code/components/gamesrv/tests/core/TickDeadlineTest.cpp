// When a loop's timer fires next: one period after its last deadline
// however late the tick ran, and one period from now after a pause.

#include "core/ServerLoop.h"

#include <gtest/gtest.h>

namespace ky
{
namespace
{
struct DeadlineCase
{
	const char* name;
	uint64_t lastDeadline;
	uint64_t now;
	uint64_t period;
	uint64_t next;
};

const DeadlineCase kCases[] = {
	// The work of the tick is not added to the period.
	{"OnTime", 1000, 1000, 50, 1050},
	{"LateByTheTicksWork", 1000, 1003, 50, 1050},
	{"LateByMostOfAPeriod", 1000, 1049, 50, 1050},
	// A pause: one long tick, then the cadence from now, not a burst.
	{"AWholePeriodBehind", 1000, 1050, 50, 1100},
	{"APauseOf160Ms", 1000, 1160, 50, 1210},
	{"TheSyncLoopsPeriod", 24, 30, 8, 32},
	{"TheClockAtZero", 0, 0, 10, 10},
};

class TickDeadline : public ::testing::TestWithParam<DeadlineCase>
{
};
}

TEST_P(TickDeadline, IsOnePeriodOnUnlessAWholePeriodWasMissed)
{
	const DeadlineCase& c = GetParam();
	EXPECT_EQ(NextTickDeadline(c.lastDeadline, c.now, c.period), c.next);
}

TEST(TickDeadline, TicksLateByTheirWorkStillComeOncePerPeriod)
{
	// Each tick runs 3 ms late and its work takes 4 ms: 200 ticks span
	// 10 s, where a period counted from each tick's end made them 57 ms
	// apart.
	uint64_t deadline = 0;
	uint64_t fired = 0;
	for (int tick = 0; tick < 200; ++tick)
	{
		fired = deadline + 3;
		deadline = NextTickDeadline(deadline, fired + 4, 50);
	}
	EXPECT_EQ(deadline, 200u * 50);
	EXPECT_LT(fired, 200u * 50);
}

INSTANTIATE_TEST_SUITE_P(Cases, TickDeadline, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
}
