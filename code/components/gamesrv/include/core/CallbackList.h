#pragma once

// One loop's queue of callbacks from other threads. Any thread adds; only
// the owner thread runs them, in each producer's order (no order between
// producers). A call from the owner thread runs at once unless forced.
//
// Before its loop has set up, a list has no wake-up: callbacks only queue,
// and the loop's set-up takes ownership, installs its wake-up and drains
// what waited. Installing the wake-up before draining means a callback added
// at any moment is either drained by the set-up or signalled after it.
//
// Threads: the queue is lock-free (one implicit producer per thread); the
// owner id and the wake-up are atomics written by the set-up on the loop's
// own thread. The wake-up handle belongs to the loop and lives as long as it.

#include "KyExport.h"

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

struct uv_async_s;

namespace ky
{
class KY_EXPORT CallbackList
{
public:
	using Callback = std::function<void()>;

	// Owned by the constructing thread, or by no thread, until a loop
	// adopts it.
	explicit CallbackList(bool ownedByCaller);

	// Runs now on the owner thread unless forced; else queues and signals.
	// A callback the queue cannot take (allocation failure) is lost, the
	// signal is still sent.
	void Add(Callback&& callback, bool force = false);

	// Adds the callback and waits until it has run, but no longer than the
	// limit: a loop that hangs does not hold the caller (a quit) for ever.
	// True when it ran in time; one that did not may still run later.
	bool RunAndWait(Callback&& callback, std::chrono::milliseconds limit);

	// Owner thread: runs callbacks until the queue is found empty, including
	// those queued while it runs; gives how many ran.
	size_t Run();

	// On the loop's thread: that thread owns the list from now on and is
	// woken through the handle; then everything queued so far runs.
	void Adopt(uv_async_s* wakeUp);

	bool IsOwnerThread() const { return std::this_thread::get_id() == m_owner.load(); }

private:
	void SignalThread();

	moodycamel::ConcurrentQueue<Callback> m_queue;
	std::atomic<std::thread::id> m_owner;
	std::atomic<uv_async_s*> m_wakeUp{nullptr};
};
}
