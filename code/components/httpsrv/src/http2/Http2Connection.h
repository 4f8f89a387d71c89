#pragma once

// One HTTP/2 connection: the nghttp2 server session's callbacks, which
// assemble requests from HEADERS and DATA frames and hand them to the
// server's handlers, and the set of live responses. Everything here runs
// on the stream's network thread, so nothing here takes a lock.
//
// Inside nghttp2's callbacks the connection only records and submits;
// the read step sends once nghttp2_session_mem_recv has returned.

#include "HttpServer.h"
#include "http2/Http2Response.h"
#include "http2/Http2Session.h"

#include <memory>
#include <vector>

namespace net::http2
{
// The largest request body accepted on one stream, as for HTTP/1.1.
inline constexpr size_t kMaxRequestBody = 5 * 1024 * 1024;

// The request-body bytes all streams of one connection may hold at once:
// without it one connection could buffer a full body on every stream.
inline constexpr size_t kMaxConnectionBodyBytes = 5 * 1024 * 1024;

inline constexpr uint32_t kMaxConcurrentStreams = 100;

// One request stream.
struct RequestData : fwRefCountable
{
	// Made for every request, and over 3 KiB with its header list inline:
	// a constructor of its own keeps `MakeRef` from zeroing all of it
	// before the members set themselves.
	RequestData();

	// One is made for every request: its memory comes from a per-thread cache.
	static void* operator new(size_t size);
	static void operator delete(void* block, size_t size);

	// The request's head as its fields arrive: the pseudo-header fields
	// apart, ":authority" as "host", the others as they are.
	HeaderString method;
	HeaderString path;
	HeaderMap headers;
	std::vector<uint8_t> body;
	// Set after the handlers ran while the response had not ended: the
	// request waits for its body.
	fwRefContainer<HttpRequest> request;
	fwRefContainer<Http2Response> response;
	// The request went to the handlers; a later header block (trailers)
	// only completes the body.
	bool dispatched = false;
	// The body outgrew the limit and the stream was reset.
	bool refused = false;
	// Where the connection keeps it among its open streams.
	size_t slot = 0;
};

class Http2Connection : public std::enable_shared_from_this<Http2Connection>
{
public:
	Http2Connection(const HttpServer* server, fwRefContainer<TcpServerStream> stream);
	~Http2Connection();

	// Creates the session and queues the server's SETTINGS frame.
	void Start();

	void OnBytes(const std::vector<uint8_t>& bytes);
	void OnClose();

private:
	static nghttp2_session_callbacks* MakeCallbacks();

	int OnBeginHeaders(const nghttp2_frame* frame);
	int OnHeader(const nghttp2_frame* frame, std::string_view name, std::string_view value);
	int OnDataChunk(int32_t streamId, const uint8_t* data, size_t length);
	int OnFrame(const nghttp2_frame* frame);
	int OnFrameNotSent(const nghttp2_frame* frame);
	int OnStreamClose(int32_t streamId);

	RequestData* GetRequestData(int32_t streamId) const;
	void AddRequest(fwRefContainer<RequestData> data);
	void RemoveRequest(RequestData& data);
	void Dispatch(int32_t streamId, RequestData& data);
	void CompleteBody(RequestData& data);
	// Drops a stream's buffered body and its share of the connection's count.
	void DropBody(RequestData& data);

	std::shared_ptr<Http2Session> m_session;
	fwRefContainer<TcpServerStream> m_stream;
	const HttpServer* m_server;
	// A connected peer's address never changes: read once, not through the
	// stream's layers for every request.
	PeerAddress m_peerAddress;

	// The open request streams, in no order: each knows its slot, so one
	// joins and leaves without a search or a shift. A stream's response
	// lives in its record until the stream closes, so the close step
	// reaches every live response through them.
	std::vector<fwRefContainer<RequestData>> m_requests;
	// Body bytes held by the streams of `m_requests`, not yet delivered.
	size_t m_bufferedBodyBytes = 0;

	// The header block being received: nghttp2 delivers one block at a time,
	// so its fields find their stream without a lookup each.
	int32_t m_headersStreamId = 0;
	RequestData* m_headersData = nullptr;

	bool m_closed = false;
};
}
