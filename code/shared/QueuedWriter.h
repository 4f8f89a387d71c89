#pragma once

// ky::QueuedWriter: items posted by any thread, written in order by one
// writer thread, which owns the write function and whatever it holds (an
// open file, the console's colour state). Stop() (and the destructor) lets
// the thread write everything posted so far, then joins it. Items posted
// after that are written by their poster, under the same lock as the
// thread's last writes, so nothing posted is ever lost, and writes never
// interleave.
//
// A process-wide writer is a static QueuedWriter: it is stopped and joined
// at exit, after the last lines before it have been written.

#include "OwnedThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace ky
{
template<typename Item>
class QueuedWriter
{
public:
	using Write = std::function<void(Item&)>;
	// Called on the writer thread first, and whenever the queue runs empty.
	using Hook = std::function<void()>;

	explicit QueuedWriter(Write write, Hook onStart = {}, Hook onIdle = {})
	    : m_write(std::move(write)), m_onIdle(std::move(onIdle)),
	      m_thread([this, onStart = std::move(onStart)](std::stop_token stop) {
		      if (onStart)
		      {
			      onStart();
		      }
		      Run(stop);
	      })
	{
	}

	~QueuedWriter() { Stop(); }

	void Post(Item item)
	{
		std::unique_lock lock(m_mutex);
		m_queue.push_back(std::move(item));
		if (!m_stopped)
		{
			m_wake.notify_one();
			return;
		}
		lock.unlock();
		DrainAfterStop();
	}

	// Items posted and not yet written.
	size_t Pending() const
	{
		std::lock_guard lock(m_mutex);
		return m_queue.size() + m_writing;
	}

	void Stop() { m_thread.Stop(); }

private:
	void Run(std::stop_token stop)
	{
		std::unique_lock lock(m_mutex);
		while (!stop.stop_requested())
		{
			m_wake.wait(lock, stop, [this] { return !m_queue.empty(); });
			WriteQueued(lock);
		}
		m_stopped = true;
		lock.unlock();
		DrainAfterStop();
	}

	// With the lock held; it is let go for each write.
	void WriteQueued(std::unique_lock<std::mutex>& lock)
	{
		bool wrote = false;
		while (!m_queue.empty())
		{
			Item item = std::move(m_queue.front());
			m_queue.pop_front();
			++m_writing;
			lock.unlock();
			m_write(item);
			lock.lock();
			--m_writing;
			wrote = true;
		}
		if (wrote && m_onIdle)
		{
			lock.unlock();
			m_onIdle();
			lock.lock();
		}
	}

	void DrainAfterStop()
	{
		std::lock_guard writing(m_afterStop);
		std::unique_lock lock(m_mutex);
		WriteQueued(lock);
	}

	Write m_write;
	Hook m_onIdle;
	// Guards the queue and the stop flag; m_afterStop orders the writes of
	// the posters (and the thread's last one) once the thread has stopped.
	mutable std::mutex m_mutex;
	std::mutex m_afterStop;
	std::condition_variable_any m_wake;
	std::deque<Item> m_queue;
	size_t m_writing = 0;
	bool m_stopped = false;
	// Last: it stops before the state it uses goes.
	OwnedThread m_thread;
};
}
