/*
 * Drives one nghttp2 session. Receive feeds it bytes; Send has it produce frames, which collect in
 * m_output until Flush writes them. Both set m_inside around the nghttp2 call, so a Send made from
 * a callback only sets m_sendPending. Receive sends nothing afterwards, so its caller has to call
 * Send.
 */
#include "http2/Http2Session.h"

#include <algorithm>
#include <utility>

namespace net::http2
{
namespace
{
thread_local const Http2Session* t_receiving = nullptr;
}

Http2Session::Http2Session(nghttp2_session* session, fwRefContainer<TcpServerStream> stream)
    : m_session(session), m_stream(std::move(stream))
{
}

Http2Session::~Http2Session()
{
	nghttp2_session_del(m_session);
}

bool Http2Session::Receive(const uint8_t* data, size_t length)
{
	// The outer value is put back below, so a Receive nested in another session's leaves
	// Receiving() right for both.
	const Http2Session* outer = std::exchange(t_receiving, this);
	m_inside = true;
	ssize_t result = nghttp2_session_mem_recv(m_session, data, length);
	m_inside = false;
	t_receiving = outer;
	return result >= 0;
}

const Http2Session* Http2Session::Receiving()
{
	return t_receiving;
}

bool Http2Session::Send()
{
	if (m_inside)
	{
		m_sendPending = true;
		return true;
	}
	int result = 0;
	do
	{
		// Cleared before the call, so a Send asked for by a callback during this pass runs the
		// loop once more.
		m_sendPending = false;
		m_inside = true;
		result = nghttp2_session_send(m_session);
		m_inside = false;
		Flush();
	} while (result == 0 && m_sendPending);

	return result == 0 && (nghttp2_session_want_read(m_session) || nghttp2_session_want_write(m_session));
}

void Http2Session::SendOrClose()
{
	if (!Send())
	{
		m_stream->Close();
	}
}

void Http2Session::Gather(const uint8_t* data, size_t length)
{
	if (m_output.empty())
	{
		m_output.reserve(std::max(m_lastFlushSize, length));
	}
	m_output.insert(m_output.end(), data, data + length);
}

void Http2Session::GatherCompletion(CompletionCallback&& onComplete)
{
	if (onComplete)
	{
		m_outputCompletions.push_back(std::move(onComplete));
	}
}

void Http2Session::Flush()
{
	// Without bytes there is no write to report on, so completions stay queued for the next flush
	// that has some.
	if (m_output.empty())
	{
		return;
	}
	CompletionCallback done;
	if (!m_outputCompletions.empty())
	{
		done = [completions = std::move(m_outputCompletions)](bool ok) mutable {
			for (auto& completion : completions)
			{
				completion(ok);
			}
		};
		m_outputCompletions.clear();
	}
	// Bounded: one large body written through the gathered path must not
	// make every later flush reserve as much.
	constexpr size_t kLargestReserve = 64 * 1024;
	m_lastFlushSize = std::min(m_output.size(), kLargestReserve);
	std::vector<uint8_t> output;
	// Swapped out before the write, so bytes gathered during Write start a new buffer.
	output.swap(m_output);
	m_stream->Write(std::move(output), std::move(done));
}
}
