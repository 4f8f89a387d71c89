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
}
