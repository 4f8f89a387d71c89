#pragma once

// The threads that run the profiler command's save, saveJSON, dump and view.
// Each runs on its own thread so the console is free while it works, but the
// threads are not left to themselves: a save cut off by the process ending
// leaves a damaged file, and a worker still running while the process tears
// down its statics touches freed profiler, file system and console state.
//
// Owner: the process-wide ProfilerWorkers(). A server's quit waits for every
// running worker before the instance stops; the owner's destructor joins
// what still runs before the statics built ahead of it go.

#include "KyExport.h"

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace ky
{
class KY_EXPORT ProfilerWorkers
{
public:
	ProfilerWorkers();
	~ProfilerWorkers();

	ProfilerWorkers(const ProfilerWorkers&) = delete;
	ProfilerWorkers& operator=(const ProfilerWorkers&) = delete;

	// Runs `work` on a new thread; the threads that are done by now are
	// joined first, so a long-running server keeps only live ones.
	void Start(std::function<void()> work);

	// Returns once every worker started before the call has finished. A
	// worker that calls it does not wait for itself.
	void WaitForAll();

private:
	struct Worker
	{
		std::thread thread;
		std::atomic<bool> finished{false};
	};

	// Guards m_workers; never held while joining, so a worker may start
	// another.
	std::mutex m_mutex;
	// A list, so each worker's record stays where its thread writes to it.
	std::list<Worker> m_workers;
};

KY_EXPORT ProfilerWorkers& ProfilerCommandWorkers();
}
