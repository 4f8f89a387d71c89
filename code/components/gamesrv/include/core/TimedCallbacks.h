#pragma once

// Callbacks due at a server time, run by the main frame. Due times are 64-bit
// milliseconds of the server time, so nothing wraps however long the server
// runs. Arming is open to any thread; the frame (svMain) runs each due entry
// once, in due-time order (equal times in the order one thread armed them),
// and forgets it.
//
// Threads: arming pushes onto a lock-free queue; only the running thread
// touches the ordered table.

#include "KyExport.h"

#include <concurrentqueue/concurrentqueue.h>

#include <cstdint>
#include <functional>
#include <map>

namespace ky
{
class KY_EXPORT TimedCallbacks
{
public:
	using Callback = std::function<void()>;

	// Any thread.
	void Arm(Callback&& callback, int64_t dueTime);

	// svMain: runs every entry whose due time is not above the frame time.
	void RunDue(int64_t frameTime);

private:
	struct Armed
	{
		Callback callback;
		int64_t dueTime;
	};

	moodycamel::ConcurrentQueue<Armed> m_incoming;
	// The running thread's own.
	std::multimap<int64_t, Callback> m_pending;
};
}
