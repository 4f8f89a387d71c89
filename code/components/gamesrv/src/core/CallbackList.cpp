#include "core/CallbackList.h"

#include <future>
#include <memory>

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

bool CallbackList::RunAndWait(Callback&& callback, std::chrono::milliseconds limit)
{
	auto done = std::make_shared<std::promise<void>>();
	std::future<void> ran = done->get_future();
	Add([callback = std::move(callback), done] {
		callback();
		done->set_value();
	});
	return ran.wait_for(limit) == std::future_status::ready;
}

void CallbackList::SignalThread()
{
	if (uv_async_t* wakeUp = m_wakeUp.load())
	{
		uv_async_send(wakeUp);
	}
}

size_t CallbackList::Run()
{
	size_t ran = 0;
	Callback callback;
	while (m_queue.try_dequeue(callback))
	{
		callback();
		callback = nullptr;
		++ran;
	}
	return ran;
}

void CallbackList::Adopt(uv_async_s* wakeUp)
{
	m_owner = std::this_thread::get_id();
	m_wakeUp = wakeUp;
	Run();
}
}
