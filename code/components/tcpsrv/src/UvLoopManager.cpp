// The process-wide loop registry. It is created and published when this
// library is loaded, before any init function runs, and never destroyed:
// loop threads look it up as they start.
//
// The server ends with _exit, but a process that returns from main (a test
// program, a tool) runs every library's static destructors while the loop
// threads still run their timers and callbacks on those statics. So the
// first loop made registers an exit handler, which runs before the
// destructors of everything that existed by then: it parks every loop held
// here once the work already queued on it is done, and the loops stay parked
// until the process is gone.

#include "UvLoopManager.h"

#include "TcpServerManager.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace net
{
namespace
{
// Each loop thread's own holder; no reference is held.
thread_local UvLoopHolder* t_currentHolder = nullptr;

struct RegisterAtLoad
{
	RegisterAtLoad()
	{
		// libuv writes sockets with write(2): a peer that reset its
		// connection would otherwise end the whole process with SIGPIPE
		// instead of failing that one write with EPIPE.
		struct sigaction current = {};
		if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
		{
			signal(SIGPIPE, SIG_IGN);
		}

		// Register both type names now, so other libraries can find the loop
		// registry and attach or look up a TcpServerManager by type.
		Instance<TcpServerManager>::GetId();
		Instance<UvLoopManager>::Set(new UvLoopManager());
	}
} g_registerAtLoad;

// A loop blocked for good in a callback (one that waits for the exiting
// thread, say) is given up on after this, and the exit goes on.
constexpr auto kParkDeadline = std::chrono::seconds(5);

// Counts the loops that reached their parking callback. Made at load, so it
// is destroyed after the exit handler is done with it; a parked thread
// touches it only while it holds the lock.
struct Parking
{
	std::mutex mutex;
	std::condition_variable parked;
	size_t count = 0;
} g_parking;

void ParkLoops(const std::vector<fwRefContainer<UvLoopHolder>>& loops)
{
	size_t expected = 0;
	for (const auto& loop : loops)
	{
		// The exit may run on a loop thread, which cannot wait for itself.
		if (loop->IsCurrentThread())
		{
			continue;
		}
		++expected;
		loop->EnqueueCallback([] {
			{
				std::lock_guard lock(g_parking.mutex);
				++g_parking.count;
				g_parking.parked.notify_all();
			}
			for (;;)
			{
				pause();
			}
		});
	}

	std::unique_lock lock(g_parking.mutex);
	g_parking.parked.wait_for(lock, kParkDeadline, [&] { return g_parking.count == expected; });
}
}

fwRefContainer<UvLoopHolder> UvLoopManager::GetOrCreate(const std::string& name)
{
	std::lock_guard lock(m_mutex);
	auto it = m_loops.find(name);
	if (it != m_loops.end())
	{
		return it->second;
	}

	fwRefContainer<UvLoopHolder> holder = MakeRef<UvLoopHolder>(name);
	m_loops.emplace(name, holder);

	static std::once_flag exitHandler;
	std::call_once(exitHandler, [] {
		std::atexit([] {
			auto* manager = Instance<UvLoopManager>::Get();
			std::vector<fwRefContainer<UvLoopHolder>> loops;
			{
				std::lock_guard lock(manager->m_mutex);
				for (const auto& [name, loop] : manager->m_loops)
				{
					loops.push_back(loop);
				}
			}
			ParkLoops(loops);
		});
	});
	return holder;
}

fwRefContainer<UvLoopHolder> UvLoopManager::Get(const std::string& name)
{
	std::lock_guard lock(m_mutex);
	auto it = m_loops.find(name);
	return it != m_loops.end() ? it->second : fwRefContainer<UvLoopHolder>();
}

void UvLoopManager::Disown(const std::string& name)
{
	fwRefContainer<UvLoopHolder> released;
	{
		std::lock_guard lock(m_mutex);
		auto it = m_loops.find(name);
		if (it == m_loops.end())
		{
			return;
		}
		released = std::move(it->second);
		m_loops.erase(it);
	}
	// Released outside the lock: a last reference joins the loop's thread.
}

fwRefContainer<UvLoopHolder> UvLoopManager::GetCurrent()
{
	return fwRefContainer<UvLoopHolder>(t_currentHolder);
}

void UvLoopManager::SetCurrent(UvLoopHolder* holder)
{
	t_currentHolder = holder;
}
}
