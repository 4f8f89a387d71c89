#include "http/HandlerTurns.h"

namespace ky
{
HandlerTurns::HandlerTurns(Clock::duration sharePerFrame, std::function<void()> schedule)
    : m_share(sharePerFrame), m_schedule(std::move(schedule))
{
}

void HandlerTurns::Post(Work&& work)
{
	m_queue.enqueue(std::move(work));
	if (!m_turnPending.exchange(true))
	{
		m_schedule();
	}
}

void HandlerTurns::RunTurn()
{
	Work work;
	for (;;)
	{
		if (m_spent >= m_share)
		{
			// The pending flag stays set: posts wait for the next frame too.
			m_waitingForFrame = true;
			return;
		}
		if (!m_queue.try_dequeue(work))
		{
			m_turnPending = false;
			// A post between the failed dequeue and the flag's reset saw the
			// flag set and scheduled nothing: this turn takes its work (a turn
			// a later post scheduled then finds less, or nothing, to do).
			if (!m_queue.try_dequeue(work))
			{
				return;
			}
			m_turnPending = true;
		}
		Clock::time_point start = Clock::now();
		work();
		work = nullptr;
		m_spent += Clock::now() - start;
	}
}

void HandlerTurns::StartFrame()
{
	m_spent = {};
	if (m_waitingForFrame)
	{
		m_waitingForFrame = false;
		m_schedule();
	}
}
}
