// The process-wide loop registry. It is created and published when this
// library is loaded, before any init function runs, and never destroyed:
// loop threads look it up as they start.

#include "UvLoopManager.h"

#include "TcpServerManager.h"

#include <csignal>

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
