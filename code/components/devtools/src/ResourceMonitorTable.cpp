/*
 * Turns a resource's raw figures into cell text, a colour, a row order and plot data. Nothing is
 * kept between calls and no ImGui is used, so the window calls these functions once per frame and
 * the tests call them directly.
 */
#include "ResourceMonitorTable.h"

#include <fmt/printf.h>

namespace ky
{
std::string FormatByteCount(int64_t bytes)
{
	if (bytes <= 1024)
	{
		// The signed test also sends negative counts here.
		return fmt::sprintf("%d B", bytes);
	}
	if (bytes <= 1048576)
	{
		return fmt::sprintf("%.2f KiB", static_cast<double>(bytes) / 1024.0);
	}
	if (bytes <= 1073741824)
	{
		return fmt::sprintf("%.2f MiB", static_cast<double>(bytes) / 1048576.0);
	}
	return fmt::sprintf("%.2f GiB", static_cast<double>(bytes) / 1073741824.0);
}

RampColour MillisecondsColour(float v)
{
	if (v < 1.0f)
	{
		return {0.0f, 1.0f, 0.0f};
	}
	if (v >= 8.0f)
	{
		return {1.0f, 0.0f, 0.0f};
	}
	if (v < 4.5f)
	{
		return {(v - 1.0f) * 0.2857143f, 1.0f, 0.0f};
	}
	return {1.0f, 1.0f - (v - 4.5f) * 0.2857143f, 0.0f};
}

namespace
{
// -1 when a is less, 1 when b is less, 0 when neither decides.
template<typename T>
int Compare(const T& a, const T& b)
{
	if (a < b)
	{
		return -1;
	}
	if (b < a)
	{
		return 1;
	}
	return 0;
}

// Columns are the window's, not tuple positions: column 3 reads element 6, the inclusive time, and
// column 4 reads element 3, memory. Column 5, streaming, has no case and ties.
int CompareColumn(const ResourceData& a, const ResourceData& b, int column)
{
	switch (column)
	{
		case 0:
			return Compare(std::get<0>(a), std::get<0>(b));
		case 1:
			return Compare(std::get<1>(a), std::get<1>(b));
		case 2:
			return Compare(std::get<2>(a), std::get<2>(b));
		case 3:
			return Compare(std::get<6>(a), std::get<6>(b));
		case 4:
			return Compare(std::get<3>(a), std::get<3>(b));
		default:
			return 0;
	}
}
}

bool RowGoesBefore(const ResourceData& a, const ResourceData& b, const ColumnSort* keys, int count)
{
	for (int i = 0; i < count; i++)
	{
		int order = CompareColumn(a, b, keys[i].column);
		if (order < 0)
		{
			return keys[i].ascending;
		}
		if (order > 0)
		{
			return !keys[i].ascending;
		}
	}
	// Rows equal in name too give false both ways, as std::sort requires.
	return std::get<0>(a) < std::get<0>(b);
}

std::array<float, 100> HistoryPlotPoints(const TickMetrics<64, 200>& history)
{
	std::array<float, 100> points{};
	for (size_t k = 0; k < points.size(); k++)
	{
		// Values are microseconds. Points follow slot order, not time, so the plot also needs
		// HistoryPlotOffset.
		float first = static_cast<float>(history.values[(2 * k) % 200]) / 1000.0f;
		float second = static_cast<float>(history.values[(2 * k + 1) % 200]) / 1000.0f;
		points[k] = (first + second) / 2.0f;
	}
	return points;
}

int HistoryPlotOffset(const TickMetrics<64, 200>& history)
{
	// Two ticks share a point, hence the half. The result grows past 100, and PlotLines wraps it.
	return history.tickNumber ? static_cast<int>(*history.tickNumber / 2) : 0;
}
}
