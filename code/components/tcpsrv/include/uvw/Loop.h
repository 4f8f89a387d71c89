#pragma once

// The project's thin wrappers over libuv: a shared Loop that owns one
// uv_loop_t, and handle objects created on it (see Handles.h). Loops are
// handed between libraries as std::shared_ptr<uvw::Loop>; everything but
// Loop::Raw, AsyncHandle::Send and the shared_ptr itself belongs to the
// thread that runs the loop.

#include <uv.h>

#include <memory>
#include <utility>

namespace uvw
{
class HandleBase;

class Loop : public std::enable_shared_from_this<Loop>
{
public:
	// Empty when libuv cannot initialise a loop.
	static std::shared_ptr<Loop> Create()
	{
		auto raw = new uv_loop_t;
		if (uv_loop_init(raw) != 0)
		{
			delete raw;
			return {};
		}
		return std::shared_ptr<Loop>(new Loop(raw));
	}

	Loop(const Loop&) = delete;
	Loop& operator=(const Loop&) = delete;

	// Handed only by the loop to the handles it makes.
	class HandleKey
	{
		friend class Loop;
		HandleKey() = default;
	};

	~Loop()
	{
		if (uv_loop_close(m_loop) == 0)
		{
			delete m_loop;
		}
		// Otherwise a handle that was never closed still points into the
		// loop; leaking the loop is the only safe end for it.
	}

	uv_loop_t* Raw() const { return m_loop; }

	// Creates and initialises a handle on this loop; empty on failure.
	template<typename THandle, typename... TArgs>
	std::shared_ptr<THandle> Resource(TArgs&&... args)
	{
		// One allocation for the handle and its count.
		auto handle = std::make_shared<THandle>(HandleKey{}, shared_from_this());
		if (handle->Init(std::forward<TArgs>(args)...) != 0)
		{
			return {};
		}
		Opened(*handle, handle);
		return handle;
	}

	int Run(uv_run_mode mode = UV_RUN_DEFAULT) { return uv_run(m_loop, mode); }
	void Stop() { uv_stop(m_loop); }
	bool Alive() const { return uv_loop_alive(m_loop) != 0; }

	// Closes every wrapper handle still open and runs the loop until their
	// closes complete (bounded, in case raw handles of others stay active).
	inline void CloseAll();

private:
	friend class HandleBase;

	explicit Loop(uv_loop_t* loop) : m_loop(loop) {}

	inline void Opened(HandleBase& handle, std::shared_ptr<HandleBase> self);
	inline void Closed(HandleBase& handle);

	uv_loop_t* m_loop;
	// Open wrapper handles, for CloseAll: the first of a list linked through
	// the handles. Loop thread only.
	HandleBase* m_firstOpen = nullptr;
};
}
