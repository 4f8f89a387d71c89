/*
 * Runs posted tasks on worker threads, each with its own bounded queue. TryPost hands tasks to the
 * workers in turn and refuses, rather than waits, when the chosen queue is full. The destructor
 * queues an empty task behind each worker's remaining work, then joins the threads.
 */
#include "clients/ClientMethodPool.h"

#include "Utils.h"
#include "console/Console.h"

#include <algorithm>
#include <exception>

namespace ky
{
ClientMethodPool::ClientMethodPool(size_t workers, size_t queueSize)
{
	// hardware_concurrency may return 0; one worker is still made, so the modulo in TryPost never
	// divides by zero.
	for (size_t i = 0; i < std::max<size_t>(workers, 1); ++i)
	{
		auto worker = std::make_unique<Worker>();
		// One more slot than offered tasks, kept for the stop signal.
		worker->queue.set_capacity(static_cast<std::ptrdiff_t>(queueSize) + 1);
		m_workers.push_back(std::move(worker));
	}
	for (auto& worker : m_workers)
	{
		worker->thread = std::thread([queue = &worker->queue] {
			SetThreadName(-1, "svClientMethod");
			for (;;)
			{
				Task task;
				queue->pop(task);
				if (!task)
				{
					return;
				}
				RunReported(task);
			}
		});
	}
}

void ClientMethodPool::RunReported(const Task& task)
{
	// Whatever the task wrote stays; the worker goes on with the next.
	try
	{
		task();
	}
	catch (const std::exception& error)
	{
		console::PrintError("gamesrv", "A /client method failed on its worker: %s\n", error.what());
	}
	catch (...)
	{
		console::PrintError("gamesrv", "A /client method failed on its worker with something not an exception.\n");
	}
}

ClientMethodPool::~ClientMethodPool()
{
	for (auto& worker : m_workers)
	{
		worker->queue.push(Task{});
	}
	for (auto& worker : m_workers)
	{
		worker->thread.join();
	}
}

bool ClientMethodPool::TryPost(Task&& task)
{
	Worker& worker = *m_workers[m_next.fetch_add(1) % m_workers.size()];
	// The spare slot is the stop signal's.
	if (worker.queue.size() >= worker.queue.capacity() - 1)
	{
		// Only the chosen worker's queue counts: with a queueSize of 1024 the capacity is 1025,
		// and a post that finds 1024 tasks waiting is refused.
		return false;
	}
	return worker.queue.try_push(std::move(task));
}

ClientMethodPool& ClientMethodPool::Get()
{
	static ClientMethodPool pool(std::thread::hardware_concurrency(), 1024);
	return pool;
}
}
