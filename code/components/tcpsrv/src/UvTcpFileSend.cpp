/*
 * Pump sends pieces of the range until the socket is full, a whole piece has gone or the range
 * ends, and Wait then arms a writable poll whose callback calls Pump again. A repeating timer,
 * started by the first Wait, reports progress and ends a stalled send. Complete, Abort and the
 * destructor each detach the Watch, which outlives the sender until libuv has closed its handles,
 * and empty the callbacks they run, so the write completion runs once.
 */
#include "UvTcpFileSend.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace net
{
namespace
{
// One sendfile call moves at most this much, so a fast peer does not hold
// the loop from its other connections.
constexpr uint64_t kPieceBytes = 4 * 1024 * 1024;
}

// The poll of the duplicate descriptor and the stall timer; freed once libuv
// has closed both handles.
struct UvTcpFileSend::Watch
{
	uv_poll_t poll{};
	uv_timer_t timer{};
	int descriptor = -1;
	int open = 0;
	UvTcpFileSend* owner = nullptr;

	static void OnClosed(uv_handle_t* handle)
	{
		auto* watch = static_cast<Watch*>(handle->data);
		// Both handles live inside the Watch, so only the second of the two close callbacks may
		// free it.
		if (--watch->open == 0)
		{
			close(watch->descriptor);
			delete watch;
		}
	}

	void Close()
	{
		owner = nullptr;
		uv_close(reinterpret_cast<uv_handle_t*>(&poll), &OnClosed);
		uv_close(reinterpret_cast<uv_handle_t*>(&timer), &OnClosed);
	}
};

UvTcpFileSend::UvTcpFileSend(uv_loop_t* loop, int socket, int file, uint64_t offset, uint64_t length,
                             uint64_t stallMs, TcpWriteCompletion&& onComplete, Finished&& finished,
                             std::function<void()> progressed)
    : m_loop(loop), m_socket(socket), m_file(file), m_offset(offset), m_remaining(length), m_stallMs(stallMs),
      m_lastProgress(uv_now(loop)), m_reportedProgress(m_lastProgress), m_onComplete(std::move(onComplete)),
      m_finished(std::move(finished)), m_progressed(std::move(progressed))
{
}

UvTcpFileSend::~UvTcpFileSend()
{
	if (m_watch)
	{
		m_watch->Close();
	}
	if (m_onComplete)
	{
		m_onComplete(false);
	}
}

void UvTcpFileSend::Pump()
{
	while (m_remaining > 0)
	{
		// With an explicit offset, sendfile neither uses nor moves the file's own position.
		off_t offset = static_cast<off_t>(m_offset);
		size_t piece = static_cast<size_t>(std::min(m_remaining, kPieceBytes));
		ssize_t sent = sendfile(m_socket, m_file, &offset, piece);
		if (sent > 0)
		{
			m_offset += static_cast<uint64_t>(sent);
			m_remaining -= static_cast<uint64_t>(sent);
			m_lastProgress = uv_now(m_loop);
			// With 10 MiB left and a fast peer, 4, 4 and 2 MiB leave in three turns of the loop;
			// the last piece brings the remainder to 0 and falls through to completion.
			if (static_cast<size_t>(sent) == piece && m_remaining > 0)
			{
				// The socket may hold more; the next turn of the loop asks
				// again, after the other connections had theirs.
				if (!Wait())
				{
					Complete(false);
				}
				return;
			}
			continue;
		}
		if (sent < 0 && errno == EINTR)
		{
			continue;
		}
		if (sent < 0 && errno == EAGAIN)
		{
			if (!Wait())
			{
				Complete(false);
			}
			return;
		}
		// 0: the file ended before the range did.
		Complete(false);
		return;
	}
	Complete(true);
}

bool UvTcpFileSend::Wait()
{
	if (!m_watch)
	{
		int duplicate = dup(m_socket);
		if (duplicate < 0)
		{
			return false;
		}
		auto* watch = new Watch;
		watch->descriptor = duplicate;
		// After a failed init libuv holds no handle here, so the Watch is deleted directly.
		if (uv_poll_init(m_loop, &watch->poll, duplicate) != 0)
		{
			close(duplicate);
			delete watch;
			return false;
		}
		uv_timer_init(m_loop, &watch->timer);
		watch->poll.data = watch;
		watch->timer.data = watch;
		watch->open = 2;
		watch->owner = this;
		m_watch = watch;
		uv_timer_start(
		    &watch->timer,
		    [](uv_timer_t* timer) {
			    auto* watch = static_cast<Watch*>(timer->data);
			    UvTcpFileSend* self = watch->owner;
			    if (!self)
			    {
				    return;
			    }
			    // The stall is judged only on the one-second ticks: with a limit of 2500 ms and
			    // the last bytes at 0.4 s, the tick at 3 s ends the send.
			    if (self->m_lastProgress != self->m_reportedProgress)
			    {
				    self->m_reportedProgress = self->m_lastProgress;
				    self->m_progressed();
			    }
			    else if (uv_now(self->m_loop) - self->m_lastProgress >= self->m_stallMs)
			    {
				    self->Complete(false);
			    }
		    },
		    1000, 1000);
	}
	return uv_poll_start(&m_watch->poll, UV_WRITABLE, [](uv_poll_t* poll, int status, int) {
		       auto* watch = static_cast<Watch*>(poll->data);
		       UvTcpFileSend* self = watch->owner;
		       if (!self)
		       {
			       return;
		       }
		       // The poll would report a writable socket on every turn; Pump arms it again if it
		       // has to wait.
		       uv_poll_stop(poll);
		       if (status < 0)
		       {
			       self->Complete(false);
			       return;
		       }
		       self->Pump();
	       }) == 0;
}

void UvTcpFileSend::Complete(bool success)
{
	// The callbacks come last, as the finished one may destroy this object.
	if (m_watch)
	{
		m_watch->Close();
		m_watch = nullptr;
	}
	if (m_onComplete)
	{
		std::exchange(m_onComplete, {})(success);
	}
	if (m_finished)
	{
		std::exchange(m_finished, {})(success);
	}
}

void UvTcpFileSend::Abort()
{
	m_finished = {};
	if (m_watch)
	{
		m_watch->Close();
		m_watch = nullptr;
	}
	if (m_onComplete)
	{
		std::exchange(m_onComplete, {})(false);
	}
}
}
