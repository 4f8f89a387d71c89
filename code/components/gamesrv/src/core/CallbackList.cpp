#include "core/CallbackList.h"

#include <uv.h>

namespace ky
{
CallbackList::CallbackList(bool ownedByCaller)
    : m_owner(ownedByCaller ? std::this_thread::get_id() : std::thread::id())
{
}

void CallbackList::Add(Callback&& callback, bool force)
{
	if (!force && IsOwnerThread())
	{
		callback();
		return;
	}
	m_queue.enqueue(std::move(callback));
	SignalThread();
}

void CallbackList::SignalThread()
{
	if (uv_async_t* wakeUp = m_wakeUp.load())
	{
		uv_async_send(wakeUp);
	}
}

void CallbackList::Run()
{
	Callback callback;
	while (m_queue.try_dequeue(callback))
	{
		callback();
		callback = nullptr;
	}
}

void CallbackList::Adopt(uv_async_s* wakeUp)
{
	m_owner = std::this_thread::get_id();
	m_wakeUp = wakeUp;
	Run();
}
}
