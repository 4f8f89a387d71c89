// One named libuv loop on its own thread. The wake-up handle keeps the loop
// alive, so uv_run only returns when the loop is stopped; every wake-up
// drains the whole callback queue, so coalesced sends lose nothing.

#include "UvLoopManager.h"

#include "CrashHandling.h"
#include "Error.h"
#include "Utils.h"

#include <fmt/printf.h>

#include <chrono>
#include <system_error>

namespace net
{
UvLoopHolder::UvLoopHolder(const std::string& name) : m_name(name)
{
	m_loop = uvw::Loop::Create();
	if (!m_loop)
	{
		FatalError("Could not create the event loop %s.", name);
	}
	m_loop->Raw()->data = this;

	m_async = m_loop->Resource<uvw::AsyncHandle>();
	if (!m_async)
	{
		FatalError("Could not create the wake-up handle of event loop %s.", name);
	}
	m_async->On<uvw::AsyncEvent>([this](uvw::AsyncEvent&, uvw::AsyncHandle&) {
		if (m_shouldExit)
		{
			m_loop->Stop();
			return;
		}
		ProcessCallbacks();
	});

	// Throws std::system_error when no thread can be made; the caller then
	// registers nothing.
	m_thread = std::thread([this] { ThreadMain(); });
}

UvLoopHolder::~UvLoopHolder()
{
	if (IsCurrentThread())
	{
		// The thread cannot join itself; whoever drops the last reference
		// must do so off the loop.
		FatalError("Event loop %s was released on its own thread.", m_name);
	}
	m_shouldExit = true;
	m_async->Send();
	if (m_thread.joinable())
	{
		m_thread.join();
	}
	// Queued callbacks are destroyed uncalled with the queue.
}

void UvLoopHolder::EnqueueCallback(UvLoopCallback&& callback)
{
	m_callbacks.push(std::move(callback));
	// A failed send leaves the callback queued for the next wake-up.
	m_async->Send();
}

bool UvLoopHolder::IsCurrentThread() const
{
	return std::this_thread::get_id() == m_threadId.load();
}

void UvLoopHolder::ProcessCallbacks()
{
	// Once the holder is being destroyed nothing more runs.
	UvLoopCallback callback;
	while (!m_shouldExit && m_callbacks.try_pop(callback))
	{
		callback();
		callback = nullptr;
	}
}

void UvLoopHolder::ThreadMain()
{
	m_threadId = std::this_thread::get_id();
	SetThreadName(-1, fmt::sprintf("UV loop: %s", m_name));
	CoreInstallAlternateSignalStack();
	Instance<UvLoopManager>::Get()->SetCurrent(this);

	while (!m_shouldExit)
	{
		m_loop->Run(UV_RUN_DEFAULT);
		if (!m_shouldExit)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
	}

	// Handles must be closed on the loop's thread: close every one that is
	// left, the wake-up handle included, before the loop is released.
	m_async->Clear();
	m_loop->CloseAll();
}
}
