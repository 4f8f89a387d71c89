/*
 * Checks the drop code and text for a timed-out client: listed pending packets when there are any,
 * otherwise how long the client has been silent.
 */
#include "clients/TimeoutReason.h"

#include <gtest/gtest.h>

namespace ky
{
namespace
{
TEST(TimeoutReason, APendingSummaryListsItsPacketsElseTheSilenceIsGiven)
{
	TimeoutInfo three;
	three.pendingCommands = 3;
	// Each entry holds hash, age in ms, size in bytes and name. The one without a name is printed
	// as its hash in hex, 12345678.
	three.entries = {{0x53FFFA3F, 1180, 10, "msgFrame"}, {0x12345678, 900, 2048, ""}, {0x6ACBD583, 40, 9, "msgConVars"}};
	TimeoutInfo countOnly;
	// The entries decide, not the count: two pending commands without a list still give the plain
	// timeout.
	countOnly.pendingCommands = 2;
	struct Case
	{
		const char* what;
		int64_t ageMs;
		const TimeoutInfo& summary;
		DropReason code;
		std::string text;
	};
	const Case cases[] = {
	    {"three pending packets, an unnamed one by its hash", 1200, three, DropReason::TimeoutPending,
	     "Server->client connection timed out. Pending commands: 3.\nCommand list:\n"
	     "msgFrame (10 B, 1180 msec ago)\n12345678 (2048 B, 900 msec ago)\nmsgConVars (9 B, 40 msec ago)\n"},
	    {"no summary", 1200, TimeoutInfo{}, DropReason::Timeout,
	     "Server->client connection timed out. Last seen 1200 msec ago."},
	    {"a count without entries", 800, countOnly, DropReason::Timeout,
	     "Server->client connection timed out. Last seen 800 msec ago."},
	};
	for (const Case& c : cases)
	{
		TimeoutDrop drop = TimedOutReason(c.ageMs, c.summary);
		EXPECT_EQ(drop.code, c.code) << c.what;
		EXPECT_EQ(drop.text, c.text) << c.what;
	}
}
}
}
