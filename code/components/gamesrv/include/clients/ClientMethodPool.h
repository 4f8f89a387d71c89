#pragma once

// The workers that run /client methods off the HTTP threads: one per
// hardware thread, each with its own queue bounded at 1024 tasks. Tasks are
// offered to the workers in turn; a full queue refuses the task at once,
// without trying the others, so posting never blocks.
//
// Threads: Post from any thread; each worker owns its queue's consumer side.
// The workers are joined when the pool is destroyed.

#include "KyExport.h"

#include <tbb/concurrent_queue.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ky
{
class KY_EXPORT ClientMethodPool
{
public:
	using Task = std::function<void()>;

	ClientMethodPool(size_t workers, size_t queueSize);
	~ClientMethodPool();

	ClientMethodPool(const ClientMethodPool&) = delete;
	ClientMethodPool& operator=(const ClientMethodPool&) = delete;

	// False when the chosen worker's queue is full. What a task throws is
	// printed as an error on "gamesrv", and its worker goes on.
	bool TryPost(Task&& task);

	// The process-wide pool, made on first use.
	static ClientMethodPool& Get();

private:
	static void RunReported(const Task& task);

	struct Worker
	{
		// An empty task tells the worker to stop.
		tbb::concurrent_bounded_queue<Task> queue;
		std::thread thread;
	};

	std::vector<std::unique_ptr<Worker>> m_workers;
	std::atomic<size_t> m_next{0};
};
}
