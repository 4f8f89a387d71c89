#pragma once

// The loop the monitor's resource HTTP handlers work on: svMain, the loop
// that ticks the monitor's resources, reached through its holder's queue;
// delays are one-shot timers made on that loop, and a frame is one tick of
// the resources (the tick raises frameEnds after it).

#include "http/ResourceHttpLoop.h"
#include "UvLoopManager.h"
#include "fwEvent.h"

namespace ky
{
class MonitorResourceLoop : public ResourceHttpLoop
{
public:
	// frameEnds lives as long as the process (the monitor instance's).
	MonitorResourceLoop(fwRefContainer<net::UvLoopHolder> loop, fwEvent<>& frameEnds)
	    : m_loop(std::move(loop)), m_frameEnds(frameEnds)
	{
	}

	void Post(std::function<void()> call) override;
	void After(int64_t delayMs, std::function<void()> call) override;
	void EachFrame(std::function<void()> call) override;

private:
	fwRefContainer<net::UvLoopHolder> m_loop;
	fwEvent<>& m_frameEnds;
};
}
