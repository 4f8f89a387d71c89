/*
 * Checks the table's formatting, colour, ordering and plot functions on hand-made values, without
 * a manager, a clock or ImGui. Row and Sorted build small tables and reduce the sorted result to
 * names, so each expectation reads as an order. The sort cases lean on ties, because that is where
 * the name rule shows.
 */
#include "ResourceMonitorTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using ky::ResourceData;

TEST(ResourceMonitorTable, ByteTextsChangeUnitJustAboveEachPowerOf1024)
{
	const std::pair<int64_t, const char*> cases[] = {
	    {0, "0 B"},
	    {1024, "1024 B"},
	    {1025, "1.00 KiB"},
	    {1048576, "1024.00 KiB"},
	    {1048577, "1.00 MiB"},
	    {1073741824, "1024.00 MiB"},
	    {3221225472, "3.00 GiB"},
	};
	for (const auto& [bytes, text] : cases)
	{
		EXPECT_EQ(ky::FormatByteCount(bytes), text) << bytes;
	}
}

TEST(ResourceMonitorTable, RampRunsFromGreenThroughYellowToRed)
{
	struct Case
	{
		float ms;
		float red;
		float green;
	};
	// At 6.25 ms the red half of the ramp applies: 1 - (6.25 - 4.5) * 0.2857143 = 0.5 green. The
	// value at 4.5 already comes from that half.
	const Case cases[] = {{0.5f, 0, 1}, {1.0f, 0, 1}, {4.5f, 1.0000001f, 1}, {6.25f, 1, 0.5f}, {8.0f, 1, 0}, {20, 1, 0}};
	for (const Case& c : cases)
	{
		auto colour = ky::MillisecondsColour(c.ms);
		EXPECT_NEAR(colour.red, c.red, 1e-5) << c.ms;
		EXPECT_NEAR(colour.green, c.green, 1e-5) << c.ms;
		EXPECT_EQ(colour.blue, 0.0f);
	}
}

// Inclusive time repeats cpu. The null histories are harmless here because no sort column reads
// them.
ResourceData Row(const char* name, double cpu, double share, int64_t memory)
{
	return ResourceData{name, cpu, share, memory, -1, nullptr, cpu, nullptr};
}

std::vector<std::string> Sorted(std::vector<ResourceData> rows, std::vector<ky::ColumnSort> keys)
{
	std::sort(rows.begin(), rows.end(), [&keys](const ResourceData& a, const ResourceData& b) {
		return ky::RowGoesBefore(a, b, keys.data(), static_cast<int>(keys.size()));
	});
	std::vector<std::string> names;
	for (const auto& row : rows)
	{
		names.push_back(std::get<0>(row));
	}
	return names;
}

TEST(ResourceMonitorTable, EqualValuesFallBackToNameAscendingWhateverTheDirection)
{
	std::vector<ResourceData> rows = {Row("c", 1, 0.5, 10), Row("a", 2, 0.5, 30), Row("b", 3, 0.1, 20)};
	// c and a tie at 0.5, so a leads although the key is descending; b with 0.1 comes last.
	EXPECT_EQ(Sorted(rows, {{2, false}}), (std::vector<std::string>{"a", "c", "b"}));
	EXPECT_EQ(Sorted(rows, {{2, true}}), (std::vector<std::string>{"b", "a", "c"}));
	EXPECT_EQ(Sorted(rows, {{1, false}}), (std::vector<std::string>{"b", "a", "c"}));
	EXPECT_EQ(Sorted(rows, {{4, true}}), (std::vector<std::string>{"c", "b", "a"}));
	// Streaming never decides; a later key may.
	EXPECT_EQ(Sorted(rows, {{5, false}}), (std::vector<std::string>{"a", "b", "c"}));
	EXPECT_EQ(Sorted(rows, {{5, false}, {1, true}}), (std::vector<std::string>{"c", "a", "b"}));
	EXPECT_EQ(Sorted(rows, {{0, false}}), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(ResourceMonitorTable, NotANumberDecidesNothing)
{
	std::vector<ResourceData> rows = {Row("b", NAN, 0, 0), Row("a", 1, 0, 0)};
	// Both comparisons with NAN are false, so the column ties and the names order the rows.
	EXPECT_EQ(Sorted(rows, {{1, true}}), (std::vector<std::string>{"a", "b"}));
}

TEST(ResourceMonitorTable, HistoryPointsAverageSlotPairsInMilliseconds)
{
	// Only the offset uses the tick: 7 / 2 = 3. The points depend on the slots alone, so slots 198
	// and 199 give (0.5 + 0) / 2 = 0.25.
	auto tick = std::make_shared<uint64_t>(7);
	ky::TickMetrics<64, 200> history(tick);
	history.values[0] = 1000;
	history.values[1] = 3000;
	history.values[198] = 500;
	auto points = ky::HistoryPlotPoints(history);
	EXPECT_FLOAT_EQ(points[0], 2.0f);
	EXPECT_FLOAT_EQ(points[99], 0.25f);
	EXPECT_EQ(ky::HistoryPlotOffset(history), 3);
}
}
