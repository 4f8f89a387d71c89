#pragma once

// A history of one figure per resource-manager tick: slot t mod Slots holds
// the value of tick t. The ring shares the monitor's tick counter, so a copy
// handed to a reader stays meaningful after the monitor is gone.
//
// Threads: the tick thread pushes; readers on other threads read slots
// without a lock, each slot being one aligned 64-bit word written whole.

#include <array>
#include <cstdint>
#include <memory>

namespace ky
{
template<int Averaged, int Slots>
struct TickMetrics
{
	static_assert(Averaged <= Slots);

	uint64_t lastTick = 0;
	std::shared_ptr<const uint64_t> tickNumber;
	std::array<int64_t, Slots> values{};

	TickMetrics() = default;
	explicit TickMetrics(std::shared_ptr<const uint64_t> counter) : tickNumber(std::move(counter)) {}

	// Stores the current tick's value; slots of ticks that had no push since
	// the last one are cleared, so a skipped tick reads as 0.
	void Push(int64_t value)
	{
		if (!tickNumber)
		{
			return;
		}
		uint64_t t = *tickNumber;
		uint64_t c = t % Slots;
		uint64_t n = (lastTick + 1) % Slots;
		if (n < c)
		{
			for (uint64_t i = n; i < c; ++i)
			{
				values[i] = 0;
			}
		}
		else if (c < n)
		{
			for (uint64_t i = n; i < Slots; ++i)
			{
				values[i] = 0;
			}
			for (uint64_t i = 0; i < c; ++i)
			{
				values[i] = 0;
			}
		}
		lastTick = t;
		values[c] = value;
	}

	// The mean of the current tick's slot and the Averaged - 1 before it.
	int64_t GetAverage() const
	{
		if (!tickNumber)
		{
			return 0;
		}
		// Stepped back from the slot, not from the tick: 2^64 is no multiple
		// of Slots, so t - k would wrap into the wrong slot for t < k.
		uint64_t c = *tickNumber % Slots;
		int64_t sum = 0;
		for (uint64_t k = 0; k < Averaged; ++k)
		{
			sum += values[(c + Slots - k) % Slots];
		}
		return sum / Averaged;
	}
};
}
