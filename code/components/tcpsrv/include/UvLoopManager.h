#pragma once

// Named event loops, each a libuv loop on a thread of its own ("UV loop:
// <name>"). Any thread hands work to a loop with EnqueueCallback; everything
// else that touches a loop (creating handles, timers, sockets) happens on its
// thread. Other libraries reach the registry as Instance<net::UvLoopManager>.

#include "KyExport.h"
#include "Registry.h"
#include "fwRefCountable.h"
#include "uvw/Handles.h"
#include "uvw/Loop.h"

#include <tbb/concurrent_queue.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace net
{
using UvLoopCallback = std::move_only_function<void()>;

class KY_EXPORT UvLoopHolder : public fwRefCountable
{
public:
	explicit UvLoopHolder(const std::string& name);
	// Must not run on the holder's own loop thread (it joins that thread).
	~UvLoopHolder() override;

	uv_loop_t* GetLoop() const { return m_loop->Raw(); }
	const std::shared_ptr<uvw::Loop>& Get() const { return m_loop; }
	const std::string& GetLoopName() const { return m_name; }

	// Any thread. The callback runs on the loop thread; callbacks queued by
	// one thread run in queue order. Callbacks still queued when the holder
	// is destroyed are destroyed without being called.
	void EnqueueCallback(UvLoopCallback&& callback);

	// True when called on this holder's loop thread.
	bool IsCurrentThread() const;

private:
	void ThreadMain();
	void ProcessCallbacks();

	std::shared_ptr<uvw::Loop> m_loop;
	// Wakes the loop; Send from any thread, everything else on the loop thread.
	std::shared_ptr<uvw::AsyncHandle> m_async;
	// The loop thread, owned by the holder; joined by the destructor.
	std::thread m_thread;
	// Written once by the loop thread as it starts; read by any thread.
	std::atomic<std::thread::id> m_threadId{};
	std::atomic<bool> m_shouldExit{false};
	std::string m_name;
	// Filled by any thread, drained by the loop thread.
	tbb::concurrent_queue<UvLoopCallback> m_callbacks;
};

class KY_EXPORT UvLoopManager
{
public:
	fwRefContainer<UvLoopHolder> GetOrCreate(const std::string& name);
	fwRefContainer<UvLoopHolder> Get(const std::string& name);
	void Disown(const std::string& name);

	// The calling thread's loop holder; empty off loop threads.
	fwRefContainer<UvLoopHolder> GetCurrent();
	void SetCurrent(UvLoopHolder* holder);

private:
	// Owned by the manager; guards the map, since loops are created from the
	// main thread and from the accept loop at once.
	std::mutex m_mutex;
	std::unordered_map<std::string, fwRefContainer<UvLoopHolder>> m_loops;
};
}

DECLARE_INSTANCE_TYPE(net::UvLoopManager)
