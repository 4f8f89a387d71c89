#pragma once

// The threads a world pass spreads its long stages over. They sleep as soon
// as a stage has no share left for them: a general task pool's threads spin
// (yielding) for a while after every stage before they sleep, and with a few
// stages a pass and 41 passes a second that spinning was a quarter of the
// sync loop's time at 2,048 players.
//
// A stage is cut into shares of a given size that the caller and the pool's
// threads take in turn, so that a thread slow to wake only leaves its
// shares to the others; the caller returns once every share taken has run.
// One stage runs at a time: a stage asked for while another runs (from
// another thread, or from inside a share) runs on its caller alone.
//
// Threads: the pool's own, one fewer than the processors the process may
// run on, made with the first stage and left to end with the process;
// Run from any thread. The stage's fields are written by its caller before
// it opens the stage and read by the threads that joined it, which the
// caller waits for before the next stage.

#include <tbb/blocked_range.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace ky
{
class PassPool
{
public:
	using Range = tbb::blocked_range<size_t>;

	static PassPool& Get();

	// Runs body over [0, count) in shares of `grain` (0 counts as 1), on the
	// pool's threads and the caller's; rethrows the first exception a share
	// threw, once the others have run.
	template<typename Body>
	void Run(size_t count, size_t grain, const Body& body)
	{
		RunErased(count, grain, &body, [](const void* context, const Range& range) {
			(*static_cast<const Body*>(context))(range);
		});
	}

	// The threads besides the caller's.
	size_t Threads() const { return m_threadCount; }

private:
	using Erased = void (*)(const void* context, const Range& range);

	PassPool();

	void RunErased(size_t count, size_t grain, const void* context, Erased body);
	void RunShares();
	void Work();

	static constexpr uint32_t kOpen = 1u << 31;

	size_t m_threadCount = 0;
	std::once_flag m_started;
	// Held by the caller of the stage that runs.
	std::mutex m_caller;

	// The stage, set before it opens.
	const void* m_context = nullptr;
	Erased m_body = nullptr;
	size_t m_count = 0;
	size_t m_grain = 1;
	std::atomic<size_t> m_nextShare{0};
	std::mutex m_failureLock;
	std::exception_ptr m_failure;

	// Moves on with every stage; the threads sleep on it.
	std::atomic<uint32_t> m_generation{0};
	// kOpen while threads may join the stage, and the count of those in it.
	std::atomic<uint32_t> m_entry{0};
};
}
