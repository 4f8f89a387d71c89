#pragma once

// ky::HandlerTurns: the work resource HTTP handlers give svMain (calling a
// handler, handing it a body), run in turns of bounded length so that no
// handler load holds up the frames. A turn runs queued work until the queue
// is empty or the frame's share is spent; what remains waits for the next
// frame, whose start queues a new turn. Turns run as queued callbacks, after
// the frame, never inside it.
//
// Threads: any thread posts (a lock-free queue, and an atomic that says a
// turn is queued or waiting, so one post in many schedules one); the turns
// and the frame starts run on svMain, which alone owns the share spent.

#include "KyExport.h"

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace ky
{
class KY_EXPORT HandlerTurns
{
public:
	using Work = std::function<void()>;
	using Clock = std::chrono::steady_clock;

	// `schedule` queues one call of RunTurn on svMain (never at once: a post
	// from svMain itself must not run inside the caller).
	HandlerTurns(Clock::duration sharePerFrame, std::function<void()> schedule);

	// Any thread.
	void Post(Work&& work);

	// svMain: runs work until none is left or the frame's share is spent.
	void RunTurn();

	// svMain, once per frame: a new share; a turn that waited for it is
	// queued.
	void StartFrame();

private:
	const Clock::duration m_share;
	const std::function<void()> m_schedule;

	moodycamel::ConcurrentQueue<Work> m_queue;
	// True from the post that queued a turn until that turn finds the queue
	// empty; while true, posts schedule nothing.
	std::atomic<bool> m_turnPending{false};

	// svMain only.
	Clock::duration m_spent{};
	bool m_waitingForFrame = false;
};
}
