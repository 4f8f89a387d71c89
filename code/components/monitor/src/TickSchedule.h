#pragma once

// The monitor's tick times on a fixed grid: each tick is due one interval
// after the previous one was due, not one interval after it ran. A timer
// that restarts from the moment it fired adds every late wake-up to the
// next interval; on the grid a late tick is followed by a shorter wait. A
// tick more than one interval late starts a fresh grid from the moment it
// ran, so a stalled loop is not followed by a burst of ticks. Times are the
// event loop's own milliseconds, which its timers are measured against.

#include <chrono>

namespace ky
{
class TickSchedule
{
public:
	TickSchedule(std::chrono::milliseconds interval, std::chrono::milliseconds firstDue)
	    : m_interval(interval), m_due(firstDue)
	{
	}

	// Called when a tick has run at `now`: the wait until the next one.
	std::chrono::milliseconds DelayAfterTick(std::chrono::milliseconds now)
	{
		m_due += m_interval;
		if (m_due <= now)
		{
			m_due = now + m_interval;
		}
		return m_due - now;
	}

private:
	std::chrono::milliseconds m_interval;
	std::chrono::milliseconds m_due;
};
}
