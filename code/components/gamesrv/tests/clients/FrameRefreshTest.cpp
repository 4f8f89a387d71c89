/*
 * Checks the rule that decides whether a client is sent a frame, first case by case against one
 * earlier frame and then over five seconds of idle ticks.
 */
#include "clients/FrameRefresh.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using ky::FrameIsDue;
using ky::FrameState;

TEST(FrameRefresh, AFrameIsSentWhenSomethingChangedOrASecondPassed)
{
	// The limit is strict: from 10000, a frame at 11000 is exactly 1000 ms on and not due, while
	// 11001 is.
	const FrameState last{false, 2, 10000};
	struct Case
	{
		const char* what;
		const FrameState* last;
		bool lockdown;
		uint8_t style;
		int64_t frameTime;
		bool due;
	};
	const Case cases[] = {
	    {"first frame", nullptr, false, 2, 10000, true},
	    {"nothing changed, same frame", &last, false, 2, 10000, false},
	    {"nothing changed, exactly a second on", &last, false, 2, 11000, false},
	    {"nothing changed, just past a second", &last, false, 2, 11001, true},
	    {"lockdown on", &last, true, 2, 10050, true},
	    {"style changed", &last, false, 1, 10050, true},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(FrameIsDue(c.last, c.lockdown, c.style, c.frameTime), c.due) << c.what;
	}
}

TEST(FrameRefresh, AnIdleClientHearsOnceEveryTwentyOneTicksOfFiftyMilliseconds)
{
	std::optional<FrameState> last;
	std::vector<int64_t> sentAt;
	for (int64_t frameTime = 0; frameTime < 5000; frameTime += 50)
	{
		if (FrameIsDue(last ? &*last : nullptr, false, 0, frameTime))
		{
			// Stored only when a frame is sent, so time counts from the last send: after 0, tick
			// 1000 is not past the limit and 1050 is.
			last = FrameState{false, 0, frameTime};
			sentAt.push_back(frameTime);
		}
	}
	EXPECT_EQ(sentAt, (std::vector<int64_t>{0, 1050, 2100, 3150, 4200}));
}
}
