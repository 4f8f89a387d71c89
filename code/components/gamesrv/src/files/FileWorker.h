#pragma once

// The thread that builds resources' client files ("svFiles"), and its queue
// of jobs. Owned by ResourceFilesComponent. A job may hold the last
// reference to that component, so the worker may be destroyed by its own
// thread from inside a job: the queue's state therefore belongs to the
// thread as much as to the worker, and outlives whichever goes last.

#include "KyExport.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ky::files
{
class KY_EXPORT FileWorker
{
public:
	FileWorker();
	// Jobs not yet begun are dropped. From another thread it waits for the
	// running job; from the worker's own thread it lets the thread end once
	// that job returns.
	~FileWorker();

	FileWorker(const FileWorker&) = delete;
	FileWorker& operator=(const FileWorker&) = delete;

	// Any thread: runs the job on the worker, after those posted before it.
	void Post(std::function<void()>&& job);

private:
	struct Queue
	{
		std::mutex lock;
		std::condition_variable signal;
		std::deque<std::function<void()>> jobs;
		bool stopping = false;
	};

	static void Run(const std::shared_ptr<Queue>& queue);

	std::shared_ptr<Queue> m_queue;
	std::thread m_thread;
};
}
