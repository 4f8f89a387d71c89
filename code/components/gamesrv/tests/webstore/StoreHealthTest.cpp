// What the server makes of the webstore's answers: the verdict on each,
// which faults are printed (once each), and when it fetches next.

#include "webstore/StoreExchange.h"
#include "webstore/StoreHealth.h"

#include <gtest/gtest.h>

namespace ky
{
namespace
{
// An answer that did arrive, with the given HTTP status; the other fields keep their defaults.
StoreAnswer Status(int status)
{
	StoreAnswer answer;
	answer.answered = true;
	answer.status = status;
	return answer;
}

TEST(WebstoreVerdicts, StatusesAndTransportFailuresAreJudged)
{
	// No answer came: `answered` keeps its default and only the transport's error is set, which
	// the verdict must hand on word for word.
	StoreAnswer silent;
	silent.error = "Operation timed out after 10000 milliseconds - CURL error code 28 (Timeout was reached)";
	// The status alone would be accepted, so this case shows that the size overrides a 200.
	StoreAnswer large = Status(200);
	large.tooLarge = true;
	const std::tuple<StoreAnswer, StoreOutcome, std::string> cases[] = {
		{Status(200), StoreOutcome::Accepted, ""},
		{Status(204), StoreOutcome::Accepted, ""},
		{Status(401), StoreOutcome::RefusedSecret, "HTTP 401"},
		{Status(403), StoreOutcome::RefusedSecret, "HTTP 403"},
		{Status(500), StoreOutcome::Unreachable, "HTTP 500"},
		{Status(503), StoreOutcome::Unreachable, "HTTP 503"},
		{silent, StoreOutcome::Unreachable, silent.error},
		{Status(404), StoreOutcome::Refused, "HTTP 404"},
		{Status(302), StoreOutcome::Refused, "a redirection (HTTP 302), which is not followed"},
		{large, StoreOutcome::Refused, "it is larger than 1 MiB"},
	};
	for (const auto& [answer, outcome, reason] : cases)
	{
		StoreVerdict verdict = JudgeAnswer(answer);
		EXPECT_EQ(verdict.outcome, outcome) << answer.status << " " << reason;
		EXPECT_EQ(verdict.reason, reason) << answer.status;
	}
}

TEST(WebstoreHealth, OutagePrintsOnceAndBacksOffToTenMinutes)
{
	// The wait doubles from one minute: 60000, 120000, 240000, 480000. The next doubling would
	// give 960000, which is cut to 600000 and stays there.
	StoreHealth health;
	const int64_t delays[] = {60000, 120000, 240000, 480000, 600000, 600000};
	bool first = true;
	for (int64_t delay : delays)
	{
		// Each failure may have another cause; it is one outage.
		auto step = health.After(StoreOutcome::Unreachable, first ? "refused" : "timed out", 30000);
		EXPECT_EQ(step.print, first);
		EXPECT_EQ(step.nextFetchInMs, delay);
		first = false;
	}
	// Success goes back to the caller's own interval, 30000, and also clears the doubling: the
	// failure after it waits 60000 again, not 600000.
	auto recovered = health.After(StoreOutcome::Accepted, "", 30000);
	EXPECT_TRUE(recovered.print) << "the end of the outage is told";
	EXPECT_EQ(recovered.nextFetchInMs, 30000);
	EXPECT_FALSE(health.After(StoreOutcome::Accepted, "", 30000).print);
	auto again = health.After(StoreOutcome::Unreachable, "refused", 30000);
	EXPECT_TRUE(again.print) << "a new outage";
	EXPECT_EQ(again.nextFetchInMs, 60000);
}

TEST(WebstoreHealth, RefusedSecretPrintsOnceAndWaitsTenMinutes)
{
	StoreHealth health;
	// There is no doubling here: the first refusal already waits the full ten minutes, and the
	// 30000 passed in is not used.
	for (bool print : {true, false, false})
	{
		auto step = health.After(StoreOutcome::RefusedSecret, "HTTP 401", 30000);
		EXPECT_EQ(step.print, print);
		EXPECT_EQ(step.nextFetchInMs, 600000);
	}
	// A change of outcome prints again, even back to a refusal with the same text as before,
	// because the outage in between made it news.
	EXPECT_TRUE(health.After(StoreOutcome::Unreachable, "refused", 0).print);
	EXPECT_TRUE(health.After(StoreOutcome::RefusedSecret, "HTTP 401", 0).print);
	// Without the reset this third "HTTP 401" in the same state would stay silent, as in the loop
	// above.
	health.Reset();
	EXPECT_TRUE(health.After(StoreOutcome::RefusedSecret, "HTTP 401", 0).print) << "a new secret is a new start";
}

TEST(WebstoreHealth, EachRefusedAnswerReasonPrintsOnce)
{
	StoreHealth health;
	// Within one outcome the reason decides: the same text stays silent, another text prints. This
	// differs from an outage, where a changed reason prints nothing.
	EXPECT_TRUE(health.After(StoreOutcome::Refused, "it is malformed (no commands list)", 0).print);
	EXPECT_FALSE(health.After(StoreOutcome::Refused, "it is malformed (no commands list)", 0).print);
	auto other = health.After(StoreOutcome::Refused, "it is larger than 1 MiB", 0);
	EXPECT_TRUE(other.print);
	// The caller's interval is 0, yet a refused answer still waits a minute, so the store is not
	// fetched in a tight loop.
	EXPECT_EQ(other.nextFetchInMs, 60000);

	// Reports follow the same rule through their own calls, and an accepted report makes the same
	// reason printable again.
	EXPECT_TRUE(health.ReportRefused("HTTP 404"));
	EXPECT_FALSE(health.ReportRefused("HTTP 404"));
	health.ReportAccepted();
	EXPECT_TRUE(health.ReportRefused("HTTP 404"));
}

// The tally a metrics reader asks: every fetch once, by its outcome, and
// neither reports nor a change of store take from it.
TEST(WebstoreHealth, FetchesAreCountedByOutcomeAcrossChangesOfStore)
{
	// Reset falls in the middle on purpose: Accepted reaches 2 only if the count from before it
	// survives. Unreachable stays at 2 because the "HTTP 503" passed to ReportRefused is no fetch.
	StoreHealth health;
	health.After(StoreOutcome::Accepted, "", 60000);
	health.After(StoreOutcome::Unreachable, "HTTP 503", 0);
	health.After(StoreOutcome::Unreachable, "timed out", 0);
	health.ReportRefused("HTTP 503");
	health.Reset();
	health.After(StoreOutcome::Refused, "it is malformed (no commands list)", 0);
	health.After(StoreOutcome::Accepted, "", 60000);
	EXPECT_EQ(health.Fetches(StoreOutcome::Accepted), 2u);
	EXPECT_EQ(health.Fetches(StoreOutcome::Unreachable), 2u);
	EXPECT_EQ(health.Fetches(StoreOutcome::Refused), 1u);
	EXPECT_EQ(health.Fetches(StoreOutcome::RefusedSecret), 0u);
}
}
}
