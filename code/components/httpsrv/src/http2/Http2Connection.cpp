/*
 * Turns nghttp2's callbacks for one connection into requests for the server's handlers. Bytes
 * enter through OnBytes, and nghttp2 calls back as it parses them: a new header block makes a
 * record, its fields fill it, the finished block dispatches the request, and DATA gathers in the
 * record until the end of the stream delivers it. Answers queued on the way leave with the Send
 * that follows. Records are found through nghttp2's per-stream pointer, but m_requests holds the
 * reference that keeps them until the stream or the connection closes. Start must run before
 * OnBytes, since it creates the session.
 */
#include "http2/Http2Connection.h"

#include "ThreadBlockCache.h"
#include "http2/SessionMemory.h"

namespace net::http2
{
RequestData::RequestData() = default;

void* RequestData::operator new(size_t size)
{
	return ThreadBlockCache<sizeof(RequestData)>::Allocate(size);
}

void RequestData::operator delete(void* block, size_t size)
{
	ThreadBlockCache<sizeof(RequestData)>::Free(block, size);
}

namespace
{
Http2Connection* Self(void* userData)
{
	return static_cast<Http2Connection*>(userData);
}
}

Http2Connection::Http2Connection(const HttpServer* server, fwRefContainer<TcpServerStream> stream)
    : m_stream(std::move(stream)), m_server(server), m_peerAddress(m_stream->GetPeerAddress())
{
}

Http2Connection::~Http2Connection()
{
	// The records go first, as their responses hold references to the session and the stream.
	m_requests.clear();
	m_stream.reset();
	m_session.reset();
}

nghttp2_session_callbacks* Http2Connection::MakeCallbacks()
{
	nghttp2_session_callbacks* callbacks = nullptr;
	nghttp2_session_callbacks_new(&callbacks);

	nghttp2_session_callbacks_set_send_callback(
	    callbacks, [](nghttp2_session*, const uint8_t* data, size_t length, int, void* user) -> ssize_t {
		    Self(user)->m_session->Gather(data, length);
		    // Reporting the full length tells nghttp2 that the bytes were taken, so it does not
		    // offer them again.
		    return static_cast<ssize_t>(length);
	    });
	nghttp2_session_callbacks_set_send_data_callback(
	    callbacks, [](nghttp2_session*, nghttp2_frame*, const uint8_t* header, size_t length,
	                  nghttp2_data_source* source, void*) -> int {
		    // The source is the response that submitted the head; the stream's record keeps it
		    // alive until the stream closes.
		    return static_cast<Http2Response*>(source->ptr)->SendData(header, length);
	    });
	nghttp2_session_callbacks_set_on_begin_headers_callback(
	    callbacks, [](nghttp2_session*, const nghttp2_frame* frame, void* user) {
		    return Self(user)->OnBeginHeaders(frame);
	    });
	nghttp2_session_callbacks_set_on_header_callback(
	    callbacks, [](nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t nameLength,
	                  const uint8_t* value, size_t valueLength, uint8_t, void* user) {
		    return Self(user)->OnHeader(frame, {reinterpret_cast<const char*>(name), nameLength},
		                                {reinterpret_cast<const char*>(value), valueLength});
	    });
	nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
	    callbacks, [](nghttp2_session*, uint8_t, int32_t streamId, const uint8_t* data, size_t length, void* user) {
		    return Self(user)->OnDataChunk(streamId, data, length);
	    });
	nghttp2_session_callbacks_set_on_frame_recv_callback(
	    callbacks, [](nghttp2_session*, const nghttp2_frame* frame, void* user) { return Self(user)->OnFrame(frame); });
	nghttp2_session_callbacks_set_on_frame_not_send_callback(
	    callbacks, [](nghttp2_session*, const nghttp2_frame* frame, int, void* user) {
		    return Self(user)->OnFrameNotSent(frame);
	    });
	nghttp2_session_callbacks_set_on_stream_close_callback(
	    callbacks, [](nghttp2_session*, int32_t streamId, uint32_t, void* user) {
		    return Self(user)->OnStreamClose(streamId);
	    });
	return callbacks;
}

void Http2Connection::Start()
{
	// One table, built on first use, serves every connection: the callbacks capture nothing and
	// find their connection through the user pointer given below.
	static nghttp2_session_callbacks* const callbacks = MakeCallbacks();

	nghttp2_session* session = nullptr;
	nghttp2_session_server_new3(&session, callbacks, this, nullptr, SessionMemory());
	m_session = std::make_shared<Http2Session>(session, m_stream);

	nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMaxConcurrentStreams}};
	// This sends nothing yet: the frame leaves with a later Send, such as the one in OnBytes.
	nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings, 1);
}

void Http2Connection::OnBytes(const std::vector<uint8_t>& bytes)
{
	if (m_closed)
	{
		return;
	}
	// A handler may drop the last outside reference while nghttp2 runs.
	auto self = shared_from_this();
	if (!m_session->Receive(bytes.data(), bytes.size()) || !m_session->Send())
	{
		// Set before the stream is closed, so bytes that still arrive are ignored and no longer
		// reach the failed session.
		m_closed = true;
		m_stream->Close();
	}
}

void Http2Connection::OnClose()
{
	m_closed = true;
	// A bare pointer into the records about to be released, so it is cleared before them.
	m_headersData = nullptr;
	// Taken out first: a cancel handler may drop what holds this connection.
	std::vector<fwRefContainer<RequestData>> requests = std::move(m_requests);
	m_requests.clear();
	for (const auto& data : requests)
	{
		if (data->response)
		{
			data->response->Cancel();
			data->response->GetRequest()->ReleaseDataHandler();
		}
	}
	requests.clear();
	// The undelivered bodies went with their records, so nothing is left to count.
	m_bufferedBodyBytes = 0;
}

RequestData* Http2Connection::GetRequestData(int32_t streamId) const
{
	// The shortcut outlasts the header block: it also serves DATA frames of the same stream, until
	// another request's block begins or the stream closes.
	if (m_headersData && streamId == m_headersStreamId)
	{
		return m_headersData;
	}
	return static_cast<RequestData*>(nghttp2_session_get_stream_user_data(m_session->Get(), streamId));
}

void Http2Connection::AddRequest(fwRefContainer<RequestData> data)
{
	data->slot = m_requests.size();
	m_requests.push_back(std::move(data));
}

void Http2Connection::RemoveRequest(RequestData& data)
{
	size_t slot = data.slot;
	// A record that is no longer listed, for example after OnClose emptied the list, must not
	// remove whichever one now has its slot.
	if (slot >= m_requests.size() || m_requests[slot].GetRef() != &data)
	{
		return;
	}
	if (slot + 1 != m_requests.size())
	{
		// The last record fills the gap: of slots 0 to 3, removing 1 moves the record from 3 to 1
		// and updates its slot.
		m_requests[slot] = std::move(m_requests.back());
		m_requests[slot]->slot = slot;
	}
	m_requests.pop_back();
}

int Http2Connection::OnBeginHeaders(const nghttp2_frame* frame)
{
	// Trailers are not in the request category, so they make no second record for the stream.
	if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST)
	{
		return 0;
	}
	auto data = MakeRef<RequestData>();
	// nghttp2 keeps only a bare pointer; the reference that keeps the record alive goes into
	// m_requests below.
	nghttp2_session_set_stream_user_data(m_session->Get(), frame->hd.stream_id, data.GetRef());
	m_headersStreamId = frame->hd.stream_id;
	m_headersData = data.GetRef();
	AddRequest(std::move(data));
	return 0;
}

int Http2Connection::OnHeader(const nghttp2_frame* frame, std::string_view name, std::string_view value)
{
	// Trailer fields are dropped here; by then Dispatch has moved the header list into the
	// request.
	if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST)
	{
		return 0;
	}
	RequestData* data = GetRequestData(frame->hd.stream_id);
	if (!data)
	{
		return 0;
	}
	// Each field is made from the received bytes, with no strings made
	// first to be moved into it.
	if (name.empty() || name[0] != ':')
	{
		data->headers.emplace(name, value);
	}
	else if (name == ":authority")
	{
		data->headers.emplace(std::string_view("host"), value);
	}
	else if (name == ":method")
	{
		data->method = value;
	}
	else if (name == ":path")
	{
		data->path = value;
	}
	// Any other pseudo-header field, such as ":scheme", matched no branch and is dropped.
	return 0;
}

int Http2Connection::OnDataChunk(int32_t streamId, const uint8_t* bytes, size_t length)
{
	RequestData* data = GetRequestData(streamId);
	if (!data || data->refused)
	{
		return 0;
	}
	// The stream whose chunk crosses either limit is the one reset. With 3 MiB buffered on one
	// stream, a second may hold 2 MiB; its next byte refuses it, though its own body is below the
	// limit.
	if (data->body.size() + length > kMaxRequestBody || m_bufferedBodyBytes + length > kMaxConnectionBodyBytes)
	{
		// The reset is only queued, so more chunks may arrive first; the flag has them ignored and
		// keeps OnFrame from delivering a partial body.
		data->refused = true;
		DropBody(*data);
		nghttp2_submit_rst_stream(m_session->Get(), NGHTTP2_FLAG_NONE, streamId, NGHTTP2_CANCEL);
		return 0;
	}
	data->body.insert(data->body.end(), bytes, bytes + length);
	m_bufferedBodyBytes += length;
	return 0;
}

int Http2Connection::OnFrame(const nghttp2_frame* frame)
{
	if (frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA)
	{
		return 0;
	}
	RequestData* data = GetRequestData(frame->hd.stream_id);
	if (!data)
	{
		return 0;
	}
	if (frame->hd.type == NGHTTP2_HEADERS && !data->dispatched)
	{
		// Handlers run as soon as the head is complete; a body still to come reaches them later
		// through CompleteBody.
		Dispatch(frame->hd.stream_id, *data);
		// A request whose head ends the stream has an empty body, complete
		// at once, whether or not it declares a length: a handler waiting
		// for it (an empty POST, `curl --http2 -X POST`) is answered.
		if (frame->hd.flags & NGHTTP2_FLAG_END_STREAM)
		{
			CompleteBody(*data);
		}
		return 0;
	}
	// END_STREAM on the last DATA frame, or on a trailer block.
	if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) && !data->refused)
	{
		CompleteBody(*data);
	}
	return 0;
}

void Http2Connection::Dispatch(int32_t streamId, RequestData& data)
{
	data.dispatched = true;

	// The head is not read again: a later header block only ends the body.
	auto request = MakeRef<HttpRequest>(2, 0, std::move(data.method), std::move(data.path), std::move(data.headers),
	                                    m_peerAddress, m_stream->IsEncrypted());
	auto response = MakeRef<Http2Response>(request, m_session, streamId, m_stream);
	// Stored before the handlers run: a head submitted there gives nghttp2 a bare pointer to the
	// response.
	data.response = response;

	m_server->OfferRequest(request, response);

	if (!response->HasEnded())
	{
		data.request = request;
	}
}

void Http2Connection::CompleteBody(RequestData& data)
{
	// No request is kept if the answer ended during OfferRequest; any body then stays counted
	// until OnStreamClose drops it.
	if (!data.request)
	{
		return;
	}
	fwRefContainer<HttpRequest> request = data.request;
	// Subtracted before the move, after which the body's size no longer tells how much was
	// counted.
	m_bufferedBodyBytes -= data.body.size();
	request->DeliverBody(std::move(data.body));
	// Left empty, so the DropBody at stream close subtracts zero and the same bytes are not taken
	// off twice.
	data.body = {};
}

void Http2Connection::DropBody(RequestData& data)
{
	m_bufferedBodyBytes -= data.body.size();
	data.body = {};
}

int Http2Connection::OnFrameNotSent(const nghttp2_frame* frame)
{
	// A response head nghttp2 could not send (too large, for one) leaves
	// the stream open with no answer; the peer is told it ended instead.
	if (frame->hd.type == NGHTTP2_HEADERS && frame->hd.stream_id != 0)
	{
		nghttp2_submit_rst_stream(m_session->Get(), NGHTTP2_FLAG_NONE, frame->hd.stream_id, NGHTTP2_INTERNAL_ERROR);
	}
	return 0;
}

int Http2Connection::OnStreamClose(int32_t streamId)
{
	RequestData* raw = GetRequestData(streamId);
	if (!raw)
	{
		return 0;
	}
	// RemoveRequest drops the list's reference, so this one keeps the record alive to the end of
	// the function.
	fwRefContainer<RequestData> data(raw);
	nghttp2_session_set_stream_user_data(m_session->Get(), streamId, nullptr);
	if (raw == m_headersData)
	{
		m_headersData = nullptr;
	}
	if (data->response)
	{
		data->response->GetRequest()->ReleaseDataHandler();
		data->response->Cancel();
	}
	DropBody(*data);
	RemoveRequest(*data);
	return 0;
}
}
