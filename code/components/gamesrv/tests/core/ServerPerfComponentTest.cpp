/*
 * Checks the text that the performance component serves to a metrics scraper: histograms with
 * their labelled series, counters and gauges read through callbacks, and the escaping of labels
 * and help. Families are added first, values are observed or changed next, and Serialize then
 * renders the state of that moment. Whole strings are compared, so order and number format count
 * as well.
 */
#include "core/ServerPerfComponent.h"

#include <gtest/gtest.h>

namespace
{
TEST(ServerPerfComponent, HistogramTextHasCumulativeInclusiveBucketsSumAndCount)
{
	ky::ServerPerfComponent perf;
	// The bounds are given out of order on purpose; the output must list them ascending, or the
	// cumulative counts would make no sense.
	auto& family = perf.AddHistogram("tickTime", "Time spent on server ticks", {0.01, 0.005, 0.05});
	auto& main = family.Add("name", "svMain");
	// 0.001 and 0.005 both count under 0.005, since a bound includes its own value. Nothing is
	// added by 0.01, 0.02 makes it 3 at 0.05, and 3.0 shows up just in +Inf, which equals the
	// count of 4.
	for (double value : {0.001, 0.005, 0.02, 3.0})
	{
		main.Observe(value);
	}
	// A series without observations still prints all its rows, with zeros.
	family.Add("name", "a\"b\\c\nd");

	EXPECT_EQ(perf.Serialize(),
	          "# HELP tickTime Time spent on server ticks\n"
	          "# TYPE tickTime histogram\n"
	          "tickTime_bucket{name=\"svMain\",le=\"0.005\"} 2\n"
	          "tickTime_bucket{name=\"svMain\",le=\"0.01\"} 2\n"
	          "tickTime_bucket{name=\"svMain\",le=\"0.05\"} 3\n"
	          "tickTime_bucket{name=\"svMain\",le=\"+Inf\"} 4\n"
	          "tickTime_sum{name=\"svMain\"} 3.026\n"
	          "tickTime_count{name=\"svMain\"} 4\n"
	          "tickTime_bucket{name=\"a\\\"b\\\\c\\nd\",le=\"0.005\"} 0\n"
	          "tickTime_bucket{name=\"a\\\"b\\\\c\\nd\",le=\"0.01\"} 0\n"
	          "tickTime_bucket{name=\"a\\\"b\\\\c\\nd\",le=\"0.05\"} 0\n"
	          "tickTime_bucket{name=\"a\\\"b\\\\c\\nd\",le=\"+Inf\"} 0\n"
	          "tickTime_sum{name=\"a\\\"b\\\\c\\nd\"} 0\n"
	          "tickTime_count{name=\"a\\\"b\\\\c\\nd\"} 0\n");
}

// Counters and gauges follow the histograms, in the order they were added,
// each read at the scrape; a label value and a help text are escaped as the
// text format wants.
TEST(ServerPerfComponent, SampledFamiliesAreReadAtEachScrape)
{
	ky::ServerPerfComponent perf;
	uint64_t fetched = 3;
	double players = 2;
	// The callbacks hold references to the locals, which must live until the last Serialize.
	perf.AddCounter("quovan_fetches_total", "Fetches", [&fetched] { return fetched; });
	perf.AddGauge("quovan_players", "Players\non the \\ server", [&players] { return players; });
	// The callback gets the position in the list of label values: 0 is "answered" and gives 7, 1
	// gives 0.
	perf.AddLabelledCounter("quovan_requests_total", "Requests", "outcome", {"answered", "a\"b"},
	                        [](size_t outcome) { return outcome == 0 ? 7 : 0; });
	perf.AddHistogram("tickTime", "Ticks", {1});

	const std::string expected = "# HELP tickTime Ticks\n# TYPE tickTime histogram\n"
	                             "# HELP quovan_fetches_total Fetches\n# TYPE quovan_fetches_total counter\n"
	                             "quovan_fetches_total 3\n"
	                             "# HELP quovan_players Players\\non the \\\\ server\n# TYPE quovan_players gauge\n"
	                             "quovan_players 2.5\n"
	                             "# HELP quovan_requests_total Requests\n# TYPE quovan_requests_total counter\n"
	                             "quovan_requests_total{outcome=\"answered\"} 7\n"
	                             "quovan_requests_total{outcome=\"a\\\"b\"} 0\n";
	// Changed after the gauge was added, so the expected 2.5 appears only if the value is read
	// during Serialize.
	players = 2.5;
	EXPECT_EQ(perf.Serialize(), expected);
	fetched = 4;
	EXPECT_NE(perf.Serialize().find("quovan_fetches_total 4\n"), std::string::npos);
}

TEST(ServerPerfComponent, AddingAFamilyOrSeriesAgainReturnsTheSameOne)
{
	ky::ServerPerfComponent perf;
	auto& first = perf.AddHistogram("tickTime", "help", {1});
	// The first registration wins: the second call's help text and bounds are dropped without an
	// error.
	auto& again = perf.AddHistogram("tickTime", "other help", {2});
	EXPECT_EQ(&first, &again);
	EXPECT_EQ(&first.Add("name", "svSync"), &first.Add("name", "svSync"));
	EXPECT_EQ(perf.Serialize().find("other help"), std::string::npos);
}
}
