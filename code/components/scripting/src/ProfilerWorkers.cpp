#include "ProfilerWorkers.h"

#include "InitFunction.h"
#include "ProfilerComponent.h"
#include "ServerInstanceBase.h"

#include <string>
#include <utility>

namespace ky
{
ProfilerWorkers::ProfilerWorkers()
{
	// The profiler lock is a static the workers take: made first, it is
	// destroyed after this owner has joined them.
	ProfilerLock();
}

ProfilerWorkers::~ProfilerWorkers()
{
	WaitForAll();
}

void ProfilerWorkers::Start(std::function<void()> work)
{
	std::list<Worker> done;
	{
		std::lock_guard lock(m_mutex);
		for (auto worker = m_workers.begin(); worker != m_workers.end();)
		{
			auto next = std::next(worker);
			if (worker->finished.load(std::memory_order_acquire))
			{
				done.splice(done.end(), m_workers, worker);
			}
			worker = next;
		}
		Worker& worker = m_workers.emplace_back();
		worker.thread = std::thread([&worker, work = std::move(work)] {
			work();
			worker.finished.store(true, std::memory_order_release);
		});
	}
	for (Worker& finished : done)
	{
		finished.thread.join();
	}
}

void ProfilerWorkers::WaitForAll()
{
	std::list<Worker> running;
	{
		std::lock_guard lock(m_mutex);
		running.splice(running.end(), m_workers);
	}
	std::list<Worker> self;
	for (auto worker = running.begin(); worker != running.end(); ++worker)
	{
		if (worker->thread.get_id() == std::this_thread::get_id())
		{
			self.splice(self.end(), running, worker);
			break;
		}
	}
	for (Worker& worker : running)
	{
		worker.thread.join();
	}
	if (!self.empty())
	{
		std::lock_guard lock(m_mutex);
		m_workers.splice(m_workers.end(), self);
	}
}

ProfilerWorkers& ProfilerCommandWorkers()
{
	static ProfilerWorkers workers;
	return workers;
}

static InitFunction initFunction([] {
	// Before the instance stops, so a save typed just before `quit` is
	// written whole and a view reaches its viewers.
	ServerInstanceBase::OnServerCreate.Connect([](ServerInstanceBase* instance) {
		instance->OnQuitRequested.Connect([](const std::string&) {
			ProfilerCommandWorkers().WaitForAll();
			return true;
		});
		return true;
	});
});
}
