#pragma once

// The nghttp2 session of one connection, shared by the connection and by
// every response made on it, so a response that outlives its connection
// never touches a freed session. Used only on the connection's network
// thread.
//
// nghttp2 must not be re-entered from its own callbacks: while it is
// receiving or sending, work that wants to send only submits and marks a
// send as pending; the connection sends once nghttp2 has returned.
//
// Bytes nghttp2 hands to the send callback are gathered and leave in one
// stream write per send, so a burst of frames costs one write.

#include "TcpServer.h"

#include <nghttp2/nghttp2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace net::http2
{
class Http2Session
{
public:
	using CompletionCallback = std::move_only_function<void(bool)>;

	Http2Session(nghttp2_session* session, fwRefContainer<TcpServerStream> stream);
	~Http2Session();

	Http2Session(const Http2Session&) = delete;
	Http2Session& operator=(const Http2Session&) = delete;

	nghttp2_session* Get() const { return m_session; }

	// Feeds received bytes; false when nghttp2 reports a fatal error.
	bool Receive(const uint8_t* data, size_t length);

	// The session this thread is feeding received bytes right now, or null:
	// a response of that session is then on its own network thread, inside
	// the read that dispatched its handlers.
	static const Http2Session* Receiving();

	// Sends what nghttp2 has queued, now or, from inside nghttp2, once it
	// returns. False when nghttp2 reports a fatal error or when the session
	// has nothing more to read or write (after GOAWAY): the caller closes
	// the connection then.
	bool Send();

	// Send for work posted by a response: when the session can go no
	// further, the connection is closed, as after a failed read.
	void SendOrClose();

	// For the send callbacks: bytes that go out in the next flush, and a
	// completion that runs once they have.
	void Gather(const uint8_t* data, size_t length);
	void GatherCompletion(CompletionCallback&& onComplete);
	// Writes what was gathered; the data of a DATA frame that is written on
	// its own must follow the bytes gathered before it.
	void Flush();

	TcpServerStream* GetStream() const { return m_stream.GetRef(); }

private:
	nghttp2_session* m_session;
	fwRefContainer<TcpServerStream> m_stream;
	bool m_inside = false;
	bool m_sendPending = false;
	std::vector<uint8_t> m_output;
	// Each flush hands its buffer to the stream: the next one starts with
	// room for as much as the last one wrote, instead of growing by steps.
	size_t m_lastFlushSize = 0;
	std::vector<CompletionCallback> m_outputCompletions;
};
}
