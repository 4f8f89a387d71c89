#include "stateengine/src/passes/PassPool.h"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace ky
{
namespace
{
// Set on a thread while it runs a share, so that a stage asked for from
// inside one runs there.
thread_local bool t_inShare = false;

size_t ProcessorsAllowed()
{
	cpu_set_t set;
	if (sched_getaffinity(0, sizeof(set), &set) != 0)
	{
		return std::max(1u, std::thread::hardware_concurrency());
	}
	return size_t(std::max(1, CPU_COUNT(&set)));
}
}

PassPool& PassPool::Get()
{
	// Never destroyed: its threads sleep in it until the process ends.
	static PassPool* pool = new PassPool();
	return *pool;
}

PassPool::PassPool() : m_threadCount(ProcessorsAllowed() - 1) {}

void PassPool::RunErased(size_t count, size_t grain, const void* context, Erased body)
{
	grain = std::max<size_t>(grain, 1);
	const Range all(0, count, grain);
	std::unique_lock caller(m_caller, std::try_to_lock);
	if (m_threadCount == 0 || count <= grain || t_inShare || !caller.owns_lock())
	{
		body(context, all);
		return;
	}
	std::call_once(m_started, [this] {
		for (size_t i = 0; i < m_threadCount; ++i)
		{
			std::thread([this] { Work(); }).detach();
		}
	});

	m_context = context;
	m_body = body;
	m_count = count;
	m_grain = grain;
	m_nextShare.store(0, std::memory_order_relaxed);
	m_failure = nullptr;
	m_entry.store(kOpen, std::memory_order_release);
	m_generation.fetch_add(1, std::memory_order_release);
	m_generation.notify_all();

	RunShares();

	// No thread joins from here on; those in the stage finish their shares.
	uint32_t inStage = m_entry.fetch_and(~kOpen, std::memory_order_acq_rel) & ~kOpen;
	while (inStage != 0)
	{
		m_entry.wait(inStage, std::memory_order_acquire);
		inStage = m_entry.load(std::memory_order_acquire);
	}
	if (m_failure)
	{
		std::rethrow_exception(std::exchange(m_failure, nullptr));
	}
}

void PassPool::RunShares()
{
	t_inShare = true;
	for (;;)
	{
		const size_t share = m_nextShare.fetch_add(1, std::memory_order_relaxed);
		const size_t begin = share * m_grain;
		if (begin >= m_count)
		{
			break;
		}
		try
		{
			m_body(m_context, Range(begin, std::min(m_count, begin + m_grain), m_grain));
		}
		catch (...)
		{
			std::lock_guard lock(m_failureLock);
			if (!m_failure)
			{
				m_failure = std::current_exception();
			}
		}
	}
	t_inShare = false;
}

void PassPool::Work()
{
	uint32_t seen = m_generation.load(std::memory_order_acquire);
	for (;;)
	{
		m_generation.wait(seen, std::memory_order_acquire);
		seen = m_generation.load(std::memory_order_acquire);
		// Joins the stage that is open now, if any: one this thread woke
		// too late for is closed, and its caller may have gone.
		uint32_t entry = m_entry.load(std::memory_order_relaxed);
		bool joined = false;
		while ((entry & kOpen) && !joined)
		{
			joined = m_entry.compare_exchange_weak(entry, entry + 1, std::memory_order_acquire,
			                                       std::memory_order_relaxed);
		}
		if (!joined)
		{
			continue;
		}
		RunShares();
		// The last to leave a closed stage wakes its caller.
		if (m_entry.fetch_sub(1, std::memory_order_acq_rel) == 1)
		{
			m_entry.notify_all();
		}
	}
}
}
