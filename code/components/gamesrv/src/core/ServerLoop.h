#pragma once

// One of the game server's three loops: its named libuv loop, its timers,
// its wake-up handle and its tick-time series. Every loop is described by a
// row of one table (ServerLoop.cpp) and run by this one runner.
//
// Threads: Start may be called from any thread; everything else runs on the
// loop's own thread, which owns the timers, the handle and the last tick.

#include "core/GameServer.h"
#include "KyExport.h"
#include "UvLoopManager.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ky
{
class HistogramSeries;
struct LoopRow;
struct LoopTimerRow;

// The deadline of a timer's next tick, on the loop's clock in
// milliseconds, given the deadline of the tick that just ran and when it
// began: one period after that deadline, so that the ticks keep their
// cadence however late each one ran and however long its work took (a
// deadline already past fires at once); a tick that began a whole period or
// more after its deadline came after a pause, not late, and the ticks start
// again one period from now, so that a pause gives one long tick rather
// than a burst of short ones.
KY_EXPORT uint64_t NextTickDeadline(uint64_t lastDeadline, uint64_t began, uint64_t now, uint64_t period);

class ServerLoop
{
public:
	ServerLoop(GameServer* server, LoopId id);
	~ServerLoop();

	// Gets or creates the named loop and sets the loop up on its thread.
	void Start();

private:
	// A timer of the loop: it fires once per period, each time at its
	// deadline on the loop's clock, so that the time its work and the
	// loop's other work take is not added to the period.
	struct Timer
	{
		const LoopTimerRow* row;
		std::shared_ptr<uvw::TimerHandle> handle;
		uint64_t deadlineMs;
	};

	void SetUp();
	void OnTimer(Timer& timer);
	// `began`: when the tick began, on the loop's clock.
	void ArmNext(Timer& timer, uint64_t began);

	GameServer* m_server;
	const LoopRow& m_row;
	fwRefContainer<net::UvLoopHolder> m_holder;
	// Made once by SetUp: the handles' listeners point into it.
	std::vector<Timer> m_timers;
	std::shared_ptr<uvw::AsyncHandle> m_wakeUp;
	int64_t m_lastTick = 0;
	// Owned by the instance's metrics.
	HistogramSeries* m_tickTimes = nullptr;
};
}
