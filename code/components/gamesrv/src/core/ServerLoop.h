#pragma once

// One of the game server's three loops: its named libuv loop, its timers,
// its wake-up handle and its tick-time series. Every loop is described by a
// row of one table (ServerLoop.cpp) and run by this one runner.
//
// Threads: Start may be called from any thread; everything else runs on the
// loop's own thread, which owns the timers, the handle and the last tick.

#include "core/GameServer.h"
#include "UvLoopManager.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ky
{
class HistogramSeries;
struct LoopRow;
struct LoopTimerRow;

class ServerLoop
{
public:
	ServerLoop(GameServer* server, LoopId id);
	~ServerLoop();

	// Gets or creates the named loop and sets the loop up on its thread.
	void Start();

private:
	void SetUp();
	void OnTimer(const LoopTimerRow& timer);

	GameServer* m_server;
	const LoopRow& m_row;
	fwRefContainer<net::UvLoopHolder> m_holder;
	std::vector<std::shared_ptr<uvw::TimerHandle>> m_timers;
	std::shared_ptr<uvw::AsyncHandle> m_wakeUp;
	int64_t m_lastTick = 0;
	// Owned by the instance's metrics.
	HistogramSeries* m_tickTimes = nullptr;
};
}
