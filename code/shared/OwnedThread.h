#pragma once

// ky::OwnedThread: a thread with an owner that stops and joins it. The body
// takes a std::stop_token; Stop() and the destructor ask for the stop and
// wait for the body to return. A body that blocks wakes at the stop through
// the token: a condition_variable_any wait with the token, SleepUntilStopped,
// or a std::stop_callback that writes a pipe or posts a semaphore.
//
// A process-wide thread (a writer that must outlive its starter) is owned by
// a static OwnedThread, so it is stopped and joined at exit. Two joins can
// never succeed, and the owner then lets the thread go instead: from the
// thread itself (exit() called on it), and in a forked child, which has
// none of its parent's threads.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <unistd.h>

namespace ky
{
class OwnedThread
{
public:
	OwnedThread() = default;

	template<typename Body>
	explicit OwnedThread(Body&& body)
	{
		Start(std::forward<Body>(body));
	}

	OwnedThread(const OwnedThread&) = delete;
	OwnedThread& operator=(const OwnedThread&) = delete;

	~OwnedThread() { Stop(); }

	// Stops the running body, if any, then runs this one. The body starts
	// once the owner holds its thread: a body that stops or destroys its
	// owner must find the thread there, not a move into freed memory.
	template<typename Body>
	void Start(Body&& body)
	{
		Stop();
		m_process = getpid();
		auto held = std::make_shared<std::atomic<bool>>(false);
		m_thread = std::jthread([held, body = std::forward<Body>(body)](std::stop_token stop) mutable {
			held->wait(false);
			if constexpr (std::is_invocable_v<decltype(body)&, std::stop_token>)
			{
				body(std::move(stop));
			}
			else
			{
				body();
			}
		});
		held->store(true);
		held->notify_one();
	}

	void Stop()
	{
		if (!m_thread.joinable())
		{
			return;
		}
		m_thread.request_stop();
		if (m_thread.get_id() == std::this_thread::get_id() || getpid() != m_process)
		{
			m_thread.detach();
			return;
		}
		m_thread.join();
	}

	bool Running() const { return m_thread.joinable(); }

	// Asks for the stop without waiting; Stop() or the destructor waits.
	void RequestStop() { m_thread.request_stop(); }

private:
	pid_t m_process = 0;
	std::jthread m_thread;
};

// Threads started one per job (a scan, a child to reap), all owned by the
// group: starting one first joins those that have finished, and Stop() and
// the destructor stop and join the rest.
class OwnedThreads
{
public:
	OwnedThreads() = default;
	OwnedThreads(const OwnedThreads&) = delete;
	OwnedThreads& operator=(const OwnedThreads&) = delete;

	~OwnedThreads() { Stop(); }

	template<typename Body>
	void Start(Body&& body)
	{
		std::lock_guard lock(m_mutex);
		std::erase_if(m_threads, [](const std::unique_ptr<Entry>& entry) { return entry->done.load(); });
		auto& entry = *m_threads.emplace_back(std::make_unique<Entry>());
		entry.thread.Start([&done = entry.done, body = std::forward<Body>(body)](std::stop_token stop) mutable {
			body(stop);
			done = true;
		});
	}

	void Stop()
	{
		std::vector<std::unique_ptr<Entry>> stopping;
		{
			std::lock_guard lock(m_mutex);
			stopping.swap(m_threads);
		}
		// Every thread hears the stop before the first join waits.
		for (auto& entry : stopping)
		{
			entry->thread.RequestStop();
		}
		stopping.clear();
	}

	size_t Running() const
	{
		std::lock_guard lock(m_mutex);
		return std::count_if(m_threads.begin(), m_threads.end(), [](const auto& entry) { return !entry->done; });
	}

private:
	struct Entry
	{
		std::atomic<bool> done{false};
		OwnedThread thread;
	};

	mutable std::mutex m_mutex;
	std::vector<std::unique_ptr<Entry>> m_threads;
};

// Sleeps until 'deadline' or until a stop is asked; true when it was asked.
template<typename Clock, typename Duration>
bool SleepUntilStopped(std::stop_token token, std::chrono::time_point<Clock, Duration> deadline)
{
	std::mutex mutex;
	std::condition_variable_any wake;
	std::unique_lock lock(mutex);
	return wake.wait_until(lock, token, deadline, [&token] { return token.stop_requested(); });
}

template<typename Rep, typename Period>
bool SleepForStopped(std::stop_token token, std::chrono::duration<Rep, Period> length)
{
	return SleepUntilStopped(std::move(token), std::chrono::steady_clock::now() + length);
}
}
