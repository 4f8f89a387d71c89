#pragma once

// Voice timers: microseconds of the steady clock, as plain numbers so that
// they live in zero-filled records.

#include <chrono>
#include <cstdint>

namespace ky
{
using VoiceTimer = uint64_t;

inline uint64_t TimerNow()
{
	return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
	                    std::chrono::steady_clock::now().time_since_epoch())
	                    .count()) /
	       1000;
}

inline void TimerStart(VoiceTimer& timer)
{
	timer = TimerNow();
}

// The microseconds that had passed since the old start.
inline uint64_t TimerRestart(VoiceTimer& timer)
{
	uint64_t now = TimerNow();
	uint64_t elapsed = now - timer;
	timer = now;
	return elapsed;
}

inline uint64_t TimerElapsed(const VoiceTimer& timer)
{
	return TimerNow() - timer;
}

// Advances the stamp by one interval (not to now), so a late check does not
// stretch the next period.
inline bool TimerIsElapsed(VoiceTimer& timer, uint64_t interval)
{
	if (TimerNow() - timer > interval)
	{
		timer += interval;
		return true;
	}
	return false;
}
}
