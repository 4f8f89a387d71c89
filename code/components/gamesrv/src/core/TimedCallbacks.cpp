#include "core/TimedCallbacks.h"

namespace ky
{
void TimedCallbacks::Arm(Callback&& callback, int64_t dueTime)
{
	m_incoming.enqueue(Armed{std::move(callback), dueTime});
}

void TimedCallbacks::RunDue(int64_t frameTime)
{
	Armed armed;
	while (m_incoming.try_dequeue(armed))
	{
		m_pending.emplace(armed.dueTime, std::move(armed.callback));
	}

	// A callback may arm another; one due now runs in the next frame.
	while (!m_pending.empty() && m_pending.begin()->first <= frameTime)
	{
		Callback callback = std::move(m_pending.begin()->second);
		m_pending.erase(m_pending.begin());
		callback();
	}
}
}
