/*
 * Runs posted jobs one at a time, in order, on a thread that shares ownership of the queue and
 * holds no pointer to the worker, so it can finish after the worker is gone.
 */
#include "files/FileWorker.h"

#include "Utils.h"

namespace ky::files
{
FileWorker::FileWorker() : m_queue(std::make_shared<Queue>())
{
	m_thread = std::thread([queue = m_queue] {
		SetThreadName(-1, "svFiles");
		Run(queue);
	});
}

FileWorker::~FileWorker()
{
	// The jobs not begun are destroyed outside the lock: a job's captures
	// may do anything as they go, posting here included.
	std::deque<std::function<void()>> dropped;
	{
		std::lock_guard lock(m_queue->lock);
		m_queue->stopping = true;
		dropped.swap(m_queue->jobs);
	}
	m_queue->signal.notify_all();
	// A thread cannot join itself. Detached, it returns to Run, sees stopping and ends.
	if (m_thread.get_id() == std::this_thread::get_id())
	{
		m_thread.detach();
	}
	else if (m_thread.joinable())
	{
		m_thread.join();
	}
}

void FileWorker::Run(const std::shared_ptr<Queue>& queue)
{
	for (;;)
	{
		std::function<void()> job;
		{
			std::unique_lock lock(queue->lock);
			queue->signal.wait(lock, [&] { return queue->stopping || !queue->jobs.empty(); });
			if (queue->stopping)
			{
				return;
			}
			job = std::move(queue->jobs.front());
			queue->jobs.pop_front();
		}
		// Run outside the lock, so a job may post another. Its captures are destroyed before the
		// next wait.
		job();
	}
}

void FileWorker::Post(std::function<void()>&& job)
{
	{
		std::lock_guard lock(m_queue->lock);
		m_queue->jobs.push_back(std::move(job));
	}
	m_queue->signal.notify_one();
}
}
