/*
 * Plays the client end of an HTTP/2 connection for tests. Request and Reset only queue frames in
 * the nghttp2 session; nothing moves until Pump carries bytes both ways. The session's callbacks
 * record what arrives in m_exchanges by stream id, where tests read it through operator[]. The
 * session keeps a pointer to this object, so the object must stay at its address.
 */
#pragma once

// An nghttp2 client session wired straight to a FakeStream: what the client
// sends is received by the server's connection, and what the server writes
// is fed back to the client, until both are quiet.

#include "TestSupport.h"

#include <nghttp2/nghttp2.h>

#include <map>
#include <string>
#include <vector>

namespace testhttp
{
// What arrived on one stream. Fields are appended from every header block, so trailers follow the
// response's own fields. errorCode is 0 until the stream closes, so it tells something only
// together with closed.
struct H2Exchange
{
	std::vector<std::pair<std::string, std::string>> headers;
	std::string body;
	bool closed = false;
	uint32_t errorCode = 0;
	// Every DATA frame as (length, carried END_STREAM).
	std::vector<std::pair<size_t, bool>> dataFrames;
};

class H2TestClient
{
public:
	using Fields = std::vector<std::pair<std::string, std::string>>;

	explicit H2TestClient(fwRefContainer<FakeStream> stream) : m_stream(std::move(stream))
	{
		nghttp2_session_callbacks* callbacks;
		nghttp2_session_callbacks_new(&callbacks);
		nghttp2_session_callbacks_set_on_header_callback(
		    callbacks, [](nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t nameLength,
		                  const uint8_t* value, size_t valueLength, uint8_t, void* user) {
			    static_cast<H2TestClient*>(user)->m_exchanges[frame->hd.stream_id].headers.emplace_back(
			        std::string(reinterpret_cast<const char*>(name), nameLength),
			        std::string(reinterpret_cast<const char*>(value), valueLength));
			    return 0;
		    });
		nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
		    callbacks, [](nghttp2_session*, uint8_t, int32_t id, const uint8_t* data, size_t length, void* user) {
			    static_cast<H2TestClient*>(user)->m_exchanges[id].body.append(reinterpret_cast<const char*>(data), length);
			    return 0;
		    });
		nghttp2_session_callbacks_set_on_frame_recv_callback(
		    callbacks, [](nghttp2_session*, const nghttp2_frame* frame, void* user) {
			    // Frames are recorded here because one DATA frame may reach the chunk callback in
			    // several pieces. The length is that of the frame's payload, padding included.
			    if (frame->hd.type == NGHTTP2_DATA)
			    {
				    static_cast<H2TestClient*>(user)->m_exchanges[frame->hd.stream_id].dataFrames.emplace_back(
				        frame->hd.length, (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0);
			    }
			    return 0;
		    });
		nghttp2_session_callbacks_set_on_stream_close_callback(
		    callbacks, [](nghttp2_session*, int32_t id, uint32_t errorCode, void* user) {
			    auto& exchange = static_cast<H2TestClient*>(user)->m_exchanges[id];
			    exchange.closed = true;
			    exchange.errorCode = errorCode;
			    return 0;
		    });
		nghttp2_session_client_new(&m_session, callbacks, this);
		// The session has its own copy of the callbacks, so this object can go at once.
		nghttp2_session_callbacks_del(callbacks);
		// A client must open with a SETTINGS frame, even an empty one. Having no entries keeps the
		// protocol's defaults.
		nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, nullptr, 0);
	}

	// Runs before the members are destroyed, so the sources and exchanges still exist while the
	// session goes.
	~H2TestClient() { nghttp2_session_del(m_session); }

	// Submits a request; `body` goes out in DATA frames, then `trailers`
	// when given, else END_STREAM rides the last DATA frame.
	int32_t Request(const Fields& fields, std::string body = {}, bool withBody = false, const Fields& trailers = {})
	{
		std::vector<nghttp2_nv> nva = ToNv(fields);
		// nghttp2 keeps only the raw pointer and reads the body during later sends, so the source
		// lives on the heap and moves into m_sources below.
		auto source = std::make_unique<BodySource>();
		source->data = std::move(body);
		source->trailers = trailers;
		source->client = this;
		nghttp2_data_provider provider{};
		provider.source.ptr = source.get();
		provider.read_callback = [](nghttp2_session*, int32_t id, uint8_t* buffer, size_t length, uint32_t* flags,
		                            nghttp2_data_source* src, void*) -> ssize_t {
			auto* s = static_cast<BodySource*>(src->ptr);
			// Sends as much as fits: with a length of 16384, a body of 20000 bytes goes out as
			// 16384 and then 3616, the second with EOF.
			size_t n = std::min(length, s->data.size() - s->offset);
			std::memcpy(buffer, s->data.data() + s->offset, n);
			s->offset += n;
			if (s->offset == s->data.size())
			{
				*flags |= NGHTTP2_DATA_FLAG_EOF;
				// The stream must stay open after the last DATA frame, since the trailer block
				// carries END_STREAM instead.
				if (!s->trailers.empty())
				{
					*flags |= NGHTTP2_DATA_FLAG_NO_END_STREAM;
					auto nv = s->client->ToNv(s->trailers);
					nghttp2_submit_trailer(s->client->m_session, id, nv.data(), nv.size());
				}
			}
			return static_cast<ssize_t>(n);
		};
		// Without a provider END_STREAM rides the request's HEADERS and the trailers are never
		// read, so trailers on an empty body need withBody. That flag also gives an empty body a
		// DATA frame of length 0.
		int32_t id = nghttp2_submit_request(m_session, nullptr, nva.data(), nva.size(),
		                                    (withBody || !source->data.empty()) ? &provider : nullptr, nullptr);
		m_sources.push_back(std::move(source));
		return id;
	}

	static Fields Get(std::string path)
	{
		return {{":method", "GET"}, {":scheme", "https"}, {":authority", "test"}, {":path", std::move(path)}};
	}

	void Reset(int32_t id) { nghttp2_submit_rst_stream(m_session, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL); }

	// Exchanges bytes until neither side has anything to say.
	void Pump()
	{
		for (int round = 0; round < 1000; ++round)
		{
			const uint8_t* data = nullptr;
			std::string outgoing;
			// Each call yields one piece whose memory lasts only until the next call, so the
			// pieces are copied together.
			for (ssize_t n; (n = nghttp2_session_mem_send(m_session, &data)) > 0;)
			{
				outgoing.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
			}
			if (!outgoing.empty())
			{
				m_stream->Receive(outgoing);
			}
			m_stream->Drain();
			std::string incoming = m_stream->TakeOutput();
			if (!incoming.empty())
			{
				nghttp2_session_mem_recv(m_session, reinterpret_cast<const uint8_t*>(incoming.data()), incoming.size());
			}
			// Both must be empty: bytes just received may have made the client queue an answer,
			// such as a SETTINGS acknowledgement, which the next round sends.
			if (outgoing.empty() && incoming.empty())
			{
				return;
			}
		}
	}

	// An id not seen before gets an empty exchange, so a stream without any answer reads as not
	// closed.
	H2Exchange& operator[](int32_t id) { return m_exchanges[id]; }

private:
	struct BodySource
	{
		std::string data;
		size_t offset = 0;
		Fields trailers;
		// The read callback is a plain function pointer and captures nothing, so it reaches the
		// session through this.
		H2TestClient* client;
	};

	// The entries point into fields, which must live until the submit call returns; with
	// NGHTTP2_NV_FLAG_NONE nghttp2 then has its own copies. The casts are there because nghttp2_nv
	// takes non-const pointers.
	std::vector<nghttp2_nv> ToNv(const Fields& fields)
	{
		std::vector<nghttp2_nv> nva;
		for (const auto& [name, value] : fields)
		{
			nva.push_back({reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
			               reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
			               NGHTTP2_NV_FLAG_NONE});
		}
		return nva;
	}

	fwRefContainer<FakeStream> m_stream;
	nghttp2_session* m_session = nullptr;
	// A map keeps references from operator[] valid while other streams are added.
	std::map<int32_t, H2Exchange> m_exchanges;
	std::vector<std::unique_ptr<BodySource>> m_sources;
};
}
