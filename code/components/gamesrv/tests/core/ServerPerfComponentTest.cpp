#include "core/ServerPerfComponent.h"

#include <gtest/gtest.h>

namespace
{
TEST(ServerPerfComponent, HistogramTextHasCumulativeInclusiveBucketsSumAndCount)
{
	ky::ServerPerfComponent perf;
	auto& family = perf.AddHistogram("tickTime", "Time spent on server ticks", {0.01, 0.005, 0.05});
	auto& main = family.Add("name", "svMain");
	for (double value : {0.001, 0.005, 0.02, 3.0})
	{
		main.Observe(value);
	}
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

TEST(ServerPerfComponent, AddingAFamilyOrSeriesAgainReturnsTheSameOne)
{
	ky::ServerPerfComponent perf;
	auto& first = perf.AddHistogram("tickTime", "help", {1});
	auto& again = perf.AddHistogram("tickTime", "other help", {2});
	EXPECT_EQ(&first, &again);
	EXPECT_EQ(&first.Add("name", "svSync"), &first.Add("name", "svSync"));
	EXPECT_EQ(perf.Serialize().find("other help"), std::string::npos);
}
}
