#pragma once

// The resource monitor window's cell texts, colours and row order.

#include "ResourceMonitor.h"

#include <array>
#include <cstdint>
#include <string>

namespace ky
{
struct RampColour
{
	float red;
	float green;
	float blue;
};

// "%d B", "%.2f KiB", "%.2f MiB" or "%.2f GiB".
std::string FormatByteCount(int64_t bytes);

// Green below 1 ms through yellow at 4.5 ms to red from 8 ms.
RampColour MillisecondsColour(float milliseconds);

struct ColumnSort
{
	int column;
	bool ascending;
};

// Whether row a goes before row b under the sort keys, in order; the name
// decides when no key does.
bool RowGoesBefore(const ResourceData& a, const ResourceData& b, const ColumnSort* keys, int count);

// The 100 points of a resource's history plot, in milliseconds, and the
// offset the plot starts at.
std::array<float, 100> HistoryPlotPoints(const TickMetrics<64, 200>& history);
int HistoryPlotOffset(const TickMetrics<64, 200>& history);
}
