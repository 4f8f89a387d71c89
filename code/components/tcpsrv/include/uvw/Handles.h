#pragma once

// Handle wrappers. A handle keeps a reference to itself from a successful
// Init until libuv reports its close, so libuv never points at freed memory;
// whoever else holds it may let go at any time. Failing operations publish an
// ErrorEvent on the handle and return the libuv status, as uvw does.
//
// Each handle belongs to the thread that runs its loop; only
// AsyncHandle::Send may be called from other threads.

#include "uvw/Emitter.h"
#include "uvw/Loop.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace uvw
{
struct ErrorEvent
{
	int code = 0;
	// The libuv error name (EADDRINUSE) and description.
	const char* Name() const { return uv_err_name(code); }
	const char* What() const { return uv_strerror(code); }
};

struct CloseEvent {};
struct ListenEvent {};
struct EndEvent {};
struct WriteEvent {};
struct ShutdownEvent {};
struct TimerEvent {};
struct AsyncEvent {};

// What a polled descriptor is ready for: UV_READABLE, UV_WRITABLE.
struct PollEvent
{
	int events = 0;
};

// The bytes are valid only while listeners run; copy what you keep.
struct DataEvent
{
	const char* data = nullptr;
	size_t length = 0;
};

// Called once per write request with its libuv status (0: written).
using WriteCallback = std::move_only_function<void(int status)>;

class HandleBase : public std::enable_shared_from_this<HandleBase>
{
public:
	HandleBase(const HandleBase&) = delete;
	HandleBase& operator=(const HandleBase&) = delete;
	virtual ~HandleBase() = default;

	const std::shared_ptr<Loop>& GetLoop() const { return m_loop; }
	bool Closing() const { return !m_open || uv_is_closing(RawHandle()) != 0; }
	bool Active() const { return m_open && uv_is_active(RawHandle()) != 0; }

	void Close()
	{
		if (!Closing())
		{
			uv_close(RawHandle(), &HandleBase::OnClosed);
		}
	}

	virtual uv_handle_t* RawHandle() const = 0;

	// Only a Loop can make the key: handles are made by Loop::Resource.
	HandleBase(Loop::HandleKey, std::shared_ptr<Loop> loop) : m_loop(std::move(loop)) {}

protected:
	virtual void PublishClose() = 0;

	uv_loop_t* RawLoop() const { return m_loop->Raw(); }

	static void OnClosed(uv_handle_t* raw)
	{
		auto* handle = static_cast<HandleBase*>(raw->data);
		// Held until the listeners have run; may be the last reference.
		std::shared_ptr<HandleBase> self = std::move(handle->m_self);
		handle->m_loop->Closed(*handle);
		handle->m_open = false;
		handle->PublishClose();
	}

private:
	friend class Loop;

	std::shared_ptr<Loop> m_loop;
	std::shared_ptr<HandleBase> m_self;
	// The loop's list of open handles runs through the handles themselves,
	// so opening one costs no allocation of its own.
	HandleBase* m_previousOpen = nullptr;
	HandleBase* m_nextOpen = nullptr;
	bool m_open = false;
};

void Loop::Opened(HandleBase& handle, std::shared_ptr<HandleBase> self)
{
	handle.m_self = std::move(self);
	handle.m_open = true;
	handle.RawHandle()->data = &handle;
	handle.m_nextOpen = m_firstOpen;
	if (m_firstOpen)
	{
		m_firstOpen->m_previousOpen = &handle;
	}
	m_firstOpen = &handle;
}

void Loop::Closed(HandleBase& handle)
{
	(handle.m_previousOpen ? handle.m_previousOpen->m_nextOpen : m_firstOpen) = handle.m_nextOpen;
	if (handle.m_nextOpen)
	{
		handle.m_nextOpen->m_previousOpen = handle.m_previousOpen;
	}
	handle.m_previousOpen = handle.m_nextOpen = nullptr;
}

void Loop::CloseAll()
{
	// Close only asks libuv: no handle leaves the list before the loop runs.
	for (HandleBase* handle = m_firstOpen; handle; handle = handle->m_nextOpen)
	{
		handle->Close();
	}
	for (int turn = 0; turn < 64 && m_firstOpen; ++turn)
	{
		uv_run(m_loop, UV_RUN_NOWAIT);
	}
}

template<typename TDerived, typename TRaw, typename... TEvents>
class Handle : public HandleBase, public Emitter<TDerived, ErrorEvent, CloseEvent, TEvents...>
{
public:
	uv_handle_t* RawHandle() const override { return reinterpret_cast<uv_handle_t*>(&m_raw); }
	TRaw* Raw() const { return &m_raw; }

protected:
	using HandleBase::HandleBase;

	TDerived& Self() { return static_cast<TDerived&>(*this); }

	std::shared_ptr<TDerived> Shared() { return std::static_pointer_cast<TDerived>(shared_from_this()); }

	template<typename TEvent>
	void Emit(TEvent event)
	{
		this->template Publish<TEvent>(std::move(event), Self());
	}

	// Returns the status; publishes it as an error when it is one.
	int Check(int status)
	{
		if (status < 0)
		{
			Emit(ErrorEvent{status});
		}
		return status;
	}

	void PublishClose() override { Emit(CloseEvent{}); }

	static TDerived& FromRaw(void* raw) { return *static_cast<TDerived*>(static_cast<HandleBase*>(raw)); }

	mutable TRaw m_raw{};
};

class AsyncHandle final : public Handle<AsyncHandle, uv_async_t, AsyncEvent>
{
public:
	// Safe from any thread while the handle is open.
	int Send() { return uv_async_send(Raw()); }

private:
	friend class Loop;
	using Handle::Handle;

	int Init()
	{
		return uv_async_init(RawLoop(), Raw(), [](uv_async_t* raw) { FromRaw(raw->data).Emit(AsyncEvent{}); });
	}
};

class TimerHandle final : public Handle<TimerHandle, uv_timer_t, TimerEvent>
{
public:
	int Start(uint64_t timeoutMs, uint64_t repeatMs)
	{
		return Check(uv_timer_start(
		    Raw(), [](uv_timer_t* raw) { FromRaw(raw->data).Emit(TimerEvent{}); }, timeoutMs, repeatMs));
	}

	int Stop() { return Check(uv_timer_stop(Raw())); }

private:
	friend class Loop;
	using Handle::Handle;

	int Init() { return uv_timer_init(RawLoop(), Raw()); }
};

// Tells when a descriptor that someone else reads and writes is ready.
class PollHandle final : public Handle<PollHandle, uv_poll_t, PollEvent>
{
public:
	int Start(int events)
	{
		return Check(uv_poll_start(Raw(), events, [](uv_poll_t* raw, int status, int ready) {
			auto& self = FromRaw(raw->data);
			if (status < 0)
			{
				self.Emit(ErrorEvent{status});
			}
			else
			{
				self.Emit(PollEvent{ready});
			}
		}));
	}

private:
	friend class Loop;
	using Handle::Handle;

	int Init(uv_os_sock_t socket) { return uv_poll_init_socket(RawLoop(), Raw(), socket); }
};

// Reading, writing and shutting down, shared by TCP and pipe handles.
template<typename TDerived, typename TRaw>
class StreamHandle : public Handle<TDerived, TRaw, ListenEvent, DataEvent, EndEvent, WriteEvent, ShutdownEvent>
{
public:
	uv_stream_t* RawStream() const { return reinterpret_cast<uv_stream_t*>(this->Raw()); }

	int Listen(int backlog)
	{
		return this->Check(uv_listen(RawStream(), backlog, [](uv_stream_t* raw, int status) {
			auto& self = StreamHandle::FromRaw(raw->data);
			if (status < 0)
			{
				self.Emit(ErrorEvent{status});
			}
			else
			{
				self.Emit(ListenEvent{});
			}
		}));
	}

	int ReadStart()
	{
		return this->Check(uv_read_start(RawStream(), &StreamHandle::Allocate, &StreamHandle::OnRead));
	}

	int ReadStop() { return this->Check(uv_read_stop(RawStream())); }

	// One read of what the socket holds already, without waiting for the
	// loop to report it readable; emits what a read of the loop would emit,
	// and nothing while the socket holds nothing. False when it held nothing.
	bool ReadWaiting()
	{
		uv_os_fd_t fd;
		if (uv_fileno(reinterpret_cast<const uv_handle_t*>(this->Raw()), &fd) != 0)
		{
			return false;
		}
		uv_buf_t buffer;
		Allocate(nullptr, kReadSize, &buffer);
		ssize_t length;
		do
		{
			length = ::recv(fd, buffer.base, buffer.len, MSG_DONTWAIT);
		} while (length < 0 && errno == EINTR);
		if (length > 0)
		{
			this->Emit(DataEvent{buffer.base, static_cast<size_t>(length)});
		}
		else if (length == 0)
		{
			this->Emit(EndEvent{});
		}
		else if (errno == EAGAIN || errno == EWOULDBLOCK)
		{
			return false;
		}
		else
		{
			this->Emit(ErrorEvent{uv_translate_sys_error(errno)});
		}
		return true;
	}

	// Writes what the socket takes now, without queueing: the byte count,
	// or a negative error (UV_EAGAIN while earlier writes are queued).
	int TryWrite(const char* data, unsigned int length)
	{
		uv_buf_t buffer = uv_buf_init(const_cast<char*>(data), length);
		return uv_try_write(RawStream(), &buffer, 1);
	}

	// Writes `length` bytes that the request owns until it completes; the
	// callback (may be empty) runs then, before WriteEvent or ErrorEvent.
	int Write(std::unique_ptr<char[]> data, unsigned int length, WriteCallback callback = {})
	{
		auto* request = new WriteRequest{{}, std::move(data), std::move(callback), this->Shared()};
		request->request.data = request;
		uv_buf_t buffer = uv_buf_init(request->data.get(), length);
		int status = uv_write(&request->request, RawStream(), &buffer, 1, &StreamHandle::OnWritten);
		if (status < 0)
		{
			// Nothing was queued: report it like a completed failure.
			OnWritten(&request->request, status);
		}
		return status;
	}

	int Shutdown()
	{
		auto* request = new ShutdownRequest{{}, this->Shared()};
		int status = uv_shutdown(&request->request, RawStream(), [](uv_shutdown_t* raw, int status) {
			std::unique_ptr<ShutdownRequest> owned(static_cast<ShutdownRequest*>(raw->data));
			if (status < 0)
			{
				owned->handle->Emit(ErrorEvent{status});
			}
			else
			{
				owned->handle->Emit(ShutdownEvent{});
			}
		});
		if (status < 0)
		{
			delete request;
			return this->Check(status);
		}
		request->request.data = request;
		return 0;
	}

	// Takes a pending connection (or, on an IPC pipe, a received handle).
	template<typename TOther>
	int Accept(TOther& client)
	{
		return this->Check(uv_accept(RawStream(), client.RawStream()));
	}

	size_t WriteQueueSize() const { return RawStream()->write_queue_size; }

protected:
	using Handle<TDerived, TRaw, ListenEvent, DataEvent, EndEvent, WriteEvent, ShutdownEvent>::Handle;

private:
	struct WriteRequest
	{
		uv_write_t request;
		std::unique_ptr<char[]> data;
		WriteCallback callback;
		std::shared_ptr<TDerived> handle;
	};

	struct ShutdownRequest
	{
		uv_shutdown_t request;
		std::shared_ptr<TDerived> handle;
	};

	static void OnWritten(uv_write_t* raw, int status)
	{
		std::unique_ptr<WriteRequest> request(static_cast<WriteRequest*>(raw->data));
		if (request->callback)
		{
			request->callback(status);
		}
		if (status < 0)
		{
			request->handle->Emit(ErrorEvent{status});
		}
		else
		{
			request->handle->Emit(WriteEvent{});
		}
	}

	static void Allocate(uv_handle_t*, size_t, uv_buf_t* buffer)
	{
		// Every read is consumed by its listeners before the next allocation,
		// so one buffer per thread serves all streams of the loop.
		thread_local std::unique_ptr<char[]> storage(new char[kReadSize]);
		*buffer = uv_buf_init(storage.get(), kReadSize);
	}

	static void OnRead(uv_stream_t* raw, ssize_t length, const uv_buf_t* buffer)
	{
		auto& self = StreamHandle::FromRaw(raw->data);
		if (length > 0)
		{
			self.Emit(DataEvent{buffer->base, static_cast<size_t>(length)});
		}
		else if (length == UV_EOF)
		{
			self.Emit(EndEvent{});
		}
		else if (length < 0)
		{
			self.Emit(ErrorEvent{static_cast<int>(length)});
		}
	}

	static constexpr size_t kReadSize = 65536;
};

class TcpHandle final : public StreamHandle<TcpHandle, uv_tcp_t>
{
public:
	int Bind(const sockaddr* address, unsigned int flags = 0) { return Check(uv_tcp_bind(Raw(), address, flags)); }

	// Adopts an open socket descriptor.
	int Open(uv_os_sock_t socket) { return Check(uv_tcp_open(Raw(), socket)); }

	// Listens without libuv accepting the connections: their owner polls
	// the socket and accepts them itself. Fails, publishing the error, as
	// Listen does, also with the failure libuv holds back from the bind.
	int ListenUnaccepted(int backlog)
	{
		if (Raw()->delayed_error != 0)
		{
			return Check(Raw()->delayed_error);
		}
		uv_os_fd_t fd;
		int status = uv_fileno(RawHandle(), &fd);
		if (status != 0)
		{
			return Check(status);
		}
		return ::listen(fd, backlog) == 0 ? 0 : Check(uv_translate_sys_error(errno));
	}

	int NoDelay(bool enable) { return Check(uv_tcp_nodelay(Raw(), enable ? 1 : 0)); }

	// The remote address; false when the socket has none.
	bool Peer(sockaddr_storage& address) const
	{
		int length = sizeof(address);
		std::memset(&address, 0, sizeof(address));
		return uv_tcp_getpeername(Raw(), reinterpret_cast<sockaddr*>(&address), &length) == 0;
	}

	// Connects to `address`; the callback runs once with the libuv status
	// (0: connected). A connect that cannot start reports through the
	// callback too, on a later turn of the loop.
	int Connect(const sockaddr* address, std::move_only_function<void(int status)> callback)
	{
		struct ConnectRequest
		{
			uv_connect_t request;
			std::shared_ptr<TcpHandle> handle;
			std::move_only_function<void(int)> callback;
		};
		auto* request = new ConnectRequest{{}, Shared(), std::move(callback)};
		request->request.data = request;
		int status = uv_tcp_connect(&request->request, Raw(), address, [](uv_connect_t* raw, int result) {
			std::unique_ptr<ConnectRequest> owned(static_cast<ConnectRequest*>(raw->data));
			owned->callback(result);
		});
		if (status < 0)
		{
			std::unique_ptr<ConnectRequest> owned(request);
			owned->callback(status);
		}
		return status;
	}

	int KeepAlive(bool enable, unsigned int delaySeconds)
	{
		return Check(uv_tcp_keepalive(Raw(), enable ? 1 : 0, delaySeconds));
	}

	// Closes a socket with nothing left to write and reading stopped: the
	// kernel sends what it holds, then the FIN, as after a shutdown. When the
	// loop never polled the socket (it was answered from the read made as it
	// was taken), its descriptor is closed here, so libuv has nothing to
	// unregister from the poller.
	void CloseFlushed()
	{
		if (Closing())
		{
			return;
		}
		uv__io_t& watcher = RawStream()->io_watcher;
		if (watcher.events == 0 && watcher.pevents == 0 && watcher.fd > STDERR_FILENO)
		{
			::close(watcher.fd);
			watcher.fd = -1;
		}
		Close();
	}

	// Shuts a socket with nothing left to write down for writing at once:
	// Shutdown would first wait a turn of the loop for the socket to be
	// writable. False when the socket could not be shut down.
	bool ShutdownFlushed()
	{
		uv_os_fd_t fd;
		return WriteQueueSize() == 0 && uv_fileno(RawHandle(), &fd) == 0 && ::shutdown(fd, SHUT_WR) == 0;
	}

	// Closes with a reset (RST) instead of an orderly FIN.
	void CloseReset()
	{
		if (!Closing())
		{
			if (uv_tcp_close_reset(Raw(), &HandleBase::OnClosed) != 0)
			{
				Close();
			}
		}
	}

private:
	friend class Loop;
	using StreamHandle::StreamHandle;

	int Init() { return uv_tcp_init(RawLoop(), Raw()); }
};

class PipeHandle final : public StreamHandle<PipeHandle, uv_pipe_t>
{
public:
	// Adopts an open file descriptor (one end of a socketpair).
	int Open(uv_file fd) { return Check(uv_pipe_open(Raw(), fd)); }

	// Opens `client` on an open, non-blocking socket that came through this
	// pipe as bytes, as Accept opens one that came attached: unlike
	// TcpHandle::Open, without a system call to make the socket non-blocking
	// once more. The socket is closed when it cannot be opened.
	int AcceptSent(uv_os_sock_t socket, TcpHandle& client)
	{
		RawStream()->accepted_fd = socket;
		return Check(uv_accept(RawStream(), client.RawStream()));
	}

private:
	friend class Loop;
	using StreamHandle::StreamHandle;

	int Init(bool ipc) { return uv_pipe_init(RawLoop(), Raw(), ipc ? 1 : 0); }
};
}
