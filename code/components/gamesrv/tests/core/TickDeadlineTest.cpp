// When a loop's timer fires next: one period after the last deadline
// however late the tick began and however long its work took, and one
// period from now after a pause.

#include "core/ServerLoop.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ky
{
namespace
{
struct DeadlineCase
{
	const char* name;
	uint64_t lastDeadline;
	uint64_t began;
	uint64_t now;
	uint64_t period;
	uint64_t next;
};

const DeadlineCase kCases[] = {
	// Neither the lateness nor the work is added to the period.
	{"OnTime", 1000, 1000, 1002, 50, 1050},
	{"LateByTheLoopsOtherWork", 1000, 1003, 1007, 50, 1050},
	{"LateByMostOfAPeriod", 1000, 1049, 1049, 50, 1050},
	// A tick whose work ran past the next deadline: that one fires at once.
	{"WorkPastTheNextDeadline", 1000, 1000, 1060, 50, 1050},
	{"ASlowWorldPass", 24, 24, 33, 8, 32},
	// A tick that began a whole period late came after a pause: one long
	// tick, then the cadence from now, not a burst.
	{"BeganAWholePeriodLate", 1000, 1050, 1051, 50, 1101},
	{"APauseOf160Ms", 1000, 1160, 1161, 50, 1211},
	{"TheClockAtZero", 0, 0, 0, 10, 10},
};

class TickDeadline : public ::testing::TestWithParam<DeadlineCase>
{
};

// Fires `ticks` ticks of `period`, each beginning `late` ms after its
// deadline (or at once when that is past) and taking work(tick) ms; the
// time the last one began.
template<typename Work>
uint64_t LastTickBegan(int ticks, uint64_t period, uint64_t late, const Work& work)
{
	uint64_t deadline = 0;
	uint64_t clock = 0;
	uint64_t began = 0;
	for (int tick = 0; tick < ticks; ++tick)
	{
		began = std::max(clock, deadline + late);
		clock = began + work(tick);
		deadline = NextTickDeadline(deadline, began, clock, period);
	}
	return began;
}
}

TEST_P(TickDeadline, IsOnePeriodOnUnlessTheTickCameAfterAPause)
{
	const DeadlineCase& c = GetParam();
	EXPECT_EQ(NextTickDeadline(c.lastDeadline, c.began, c.now, c.period), c.next);
}

TEST(TickDeadline, TicksKeepTheirCadenceThroughLateStartsAndLongWork)
{
	// A frame that begins 3 ms late and works 4 ms: 200 in 10 s, where a
	// period counted from each tick's end made them 57 ms apart.
	EXPECT_LT(LastTickBegan(200, 50, 3, [](int) { return 4; }), 200u * 50);
	// A sync tick whose every third one is a world pass longer than the
	// period: still 125 a second.
	EXPECT_LT(LastTickBegan(125, 8, 1, [](int tick) { return tick % 3 == 0 ? 11 : 1; }), 125u * 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, TickDeadline, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
}
