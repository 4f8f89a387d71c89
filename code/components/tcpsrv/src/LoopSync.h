#pragma once

// Runs work on a loop thread and waits for it: used only by teardown, which
// must finish with the handles of several loops before objects go away.

#include "UvLoopManager.h"

#include <future>
#include <utility>

namespace net
{
inline void RunOnLoopAndWait(const fwRefContainer<UvLoopHolder>& loop, std::move_only_function<void()> work)
{
	if (loop->IsCurrentThread())
	{
		work();
		return;
	}
	std::promise<void> done;
	auto finished = done.get_future();
	loop->EnqueueCallback([&work, &done] {
		work();
		done.set_value();
	});
	finished.wait();
}

// Waits until the loop has finished the turn it is in: libuv runs the close
// callbacks of the handles closed in a turn at that turn's end, so they have
// all run once a zero timer started now fires. A callback queued from here
// would not do: the loop may take it in the same drain as the work before.
inline void WaitForLoopTurnEnd(const fwRefContainer<UvLoopHolder>& loop)
{
	if (loop->IsCurrentThread())
	{
		return;
	}
	std::promise<void> done;
	auto finished = done.get_future();
	loop->EnqueueCallback([&loop, &done] {
		auto timer = loop->Get()->Resource<uvw::TimerHandle>();
		if (!timer)
		{
			// Without a timer the close callbacks run unawaited.
			done.set_value();
			return;
		}
		timer->Once<uvw::TimerEvent>([&done](uvw::TimerEvent&, uvw::TimerHandle& handle) {
			handle.Close();
			done.set_value();
		});
		if (timer->Start(0, 0) != 0)
		{
			timer->Close();
			done.set_value();
		}
	});
	finished.wait();
}
}
