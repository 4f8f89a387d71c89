#pragma once

// One range of a file sent on a libuv TCP socket with sendfile(2): the kernel
// moves the bytes from the page cache to the socket, nothing passes through
// user space. The socket is non-blocking, so the send goes on whenever the
// socket is writable again; libuv gives no writable event for a handle it
// already watches, so a duplicate of the socket's descriptor is polled for
// it (epoll keys a watch by descriptor, so the two do not clash).
//
// Threads: made, pumped and ended on the stream's loop thread only.

#include "TcpServer.h"

#include <uv.h>

#include <cstdint>
#include <functional>

namespace net
{
class UvTcpFileSend
{
public:
	// Called once with true when every byte left for the socket, or false
	// when the send failed or the peer took nothing for `stallMs`; the
	// stream closes the connection after a false.
	using Finished = std::move_only_function<void(bool)>;

	// `progressed` runs at most once a second while bytes keep leaving (the
	// stream's idle timer must not end a download that moves).
	UvTcpFileSend(uv_loop_t* loop, int socket, int file, uint64_t offset, uint64_t length, uint64_t stallMs,
	              TcpWriteCompletion&& onComplete, Finished&& finished, std::function<void()> progressed);
	~UvTcpFileSend();

	UvTcpFileSend(const UvTcpFileSend&) = delete;
	UvTcpFileSend& operator=(const UvTcpFileSend&) = delete;

	// Sends what the socket takes now, then waits for it to be writable.
	// Runs `finished` (which may destroy this object) when done.
	void Pump();

	// The connection is going: the write fails; `finished` is not run.
	void Abort();

private:
	struct Watch;

	void Complete(bool success);
	bool Wait();

	uv_loop_t* m_loop;
	int m_socket;
	int m_file;
	uint64_t m_offset;
	uint64_t m_remaining;
	uint64_t m_stallMs;
	uint64_t m_lastProgress;
	uint64_t m_reportedProgress;
	TcpWriteCompletion m_onComplete;
	Finished m_finished;
	std::function<void()> m_progressed;
	// Owned by libuv while its handles close; null until the first wait.
	Watch* m_watch = nullptr;
};
}
