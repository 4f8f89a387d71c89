/*
 * Carries the HTTP handlers' calls onto the loop: Post goes through the holder's queue, while
 * After makes its timer on the loop directly and so belongs on that loop's thread.
 */
#include "MonitorResourceLoop.h"

#include "console/Console.h"

namespace ky
{
void MonitorResourceLoop::Post(std::function<void()> call)
{
	m_loop->EnqueueCallback([call = std::move(call)] { call(); });
}

void MonitorResourceLoop::After(int64_t delayMs, std::function<void()> call)
{
	// The handle keeps itself until it is closed, after its one expiry.
	auto timer = m_loop->Get()->Resource<uvw::TimerHandle>();
	if (!timer)
	{
		console::PrintError("monitor", "Could not make a timer: a resource's HTTP request has no time limit.\n");
		return;
	}
	timer->On<uvw::TimerEvent>([call = std::move(call)](uvw::TimerEvent&, uvw::TimerHandle& handle) {
		// Closing completes later on the loop, so `call` is still alive on the next line.
		handle.Close();
		call();
	});
	// Without the clamp, a delay of -1 would become a huge unsigned wait.
	timer->Start(static_cast<uint64_t>(std::max<int64_t>(delayMs, 0)), 0);
}

void MonitorResourceLoop::EachFrame(std::function<void()> call)
{
	m_frameEnds.Connect([call = std::move(call)] { call(); });
}
}
