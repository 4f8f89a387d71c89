// Writes seed inputs for the HTTP/2 fuzzer: what an nghttp2 client sends
// for the exchanges of the HTTP/2 server's tests (a GET, a body, a body
// with trailers, several streams at once, a reset, a body past the flow
// control window, pings and settings, a GOAWAY), each after a byte that
// cuts it into reads of 64 bytes or of the whole.
//   httpsrv_http2_seeds <folder>

#include <nghttp2/nghttp2.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Fields = std::vector<std::pair<std::string, std::string>>;

// A request body that nghttp2 pulls piece by piece while the frames are written. nghttp2 keeps
// only a raw pointer to it, so it must stay at one address until the session has sent it; session
// is here so that the read callback can queue the trailers.
struct Body
{
	std::string data;
	size_t offset = 0;
	Fields trailers;
	nghttp2_session* session = nullptr;
};

// The entries point into the strings of fields, so fields must outlive the submit call they are
// passed to. Without a no-copy flag nghttp2 takes its own copy there, and the array can then go.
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

Fields Request(const std::string& method, const std::string& path)
{
	return {{":method", method}, {":scheme", "https"}, {":authority", "test"}, {":path", path}};
}

class Client
{
public:
	Client()
	{
		nghttp2_session_callbacks* callbacks;
		nghttp2_session_callbacks_new(&callbacks);
		nghttp2_session_client_new(&m_session, callbacks, this);
		nghttp2_session_callbacks_del(callbacks);
		// HTTP/2 wants SETTINGS as a client's first frame, so it is queued before any script runs;
		// nghttp2 puts the connection preface ahead of it.
		nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, nullptr, 0);
	}

	~Client() { nghttp2_session_del(m_session); }

	nghttp2_session* Session() { return m_session; }

	// Only queues the request and returns its stream id. Without body and trailers there is no
	// data provider, so the request's HEADERS ends the stream.
	int32_t Submit(const Fields& fields, std::string body = {}, const Fields& trailers = {})
	{
		std::vector<nghttp2_nv> nva = ToNv(fields);
		if (body.empty() && trailers.empty())
		{
			return nghttp2_submit_request(m_session, nullptr, nva.data(), nva.size(), nullptr, nullptr);
		}
		// Held by pointer: growth of the vector must not move a Body that nghttp2 already points
		// to.
		m_bodies.push_back(std::make_unique<Body>());
		Body* source = m_bodies.back().get();
		source->data = std::move(body);
		source->trailers = trailers;
		source->session = m_session;
		nghttp2_data_provider provider{};
		provider.source.ptr = source;
		provider.read_callback = [](nghttp2_session*, int32_t id, uint8_t* buffer, size_t length, uint32_t* flags,
		                            nghttp2_data_source* from, void*) -> ssize_t {
			auto* s = static_cast<Body*>(from->ptr);
			size_t n = std::min(length, s->data.size() - s->offset);
			std::memcpy(buffer, s->data.data() + s->offset, n);
			s->offset += n;
			if (s->offset == s->data.size())
			{
				*flags |= NGHTTP2_DATA_FLAG_EOF;
				// With trailers the last DATA frame must not end the stream; the trailers' HEADERS
				// does. For "abc" one call copies 3 bytes, reaches the end and queues x-check.
				if (!s->trailers.empty())
				{
					*flags |= NGHTTP2_DATA_FLAG_NO_END_STREAM;
					std::vector<nghttp2_nv> nv = ToNv(s->trailers);
					nghttp2_submit_trailer(s->session, id, nv.data(), nv.size());
				}
			}
			return ssize_t(n);
		};
		return nghttp2_submit_request(m_session, nullptr, nva.data(), nva.size(), &provider, nullptr);
	}

	// Collects output until nghttp2 has nothing it may send. No server answers here, so flow
	// control is never replenished.
	std::string Bytes()
	{
		std::string out;
		const uint8_t* data = nullptr;
		for (ssize_t n; (n = nghttp2_session_mem_send(m_session, &data)) > 0;)
		{
			out.append(reinterpret_cast<const char*>(data), size_t(n));
		}
		return out;
	}

private:
	nghttp2_session* m_session = nullptr;
	// Outlives the session, which the destructor's body deletes before members go.
	std::vector<std::unique_ptr<Body>> m_bodies;
};

// The fuzzer reads 1 + 64 * first byte at a time: 1 gives 65 bytes, 0xFF gives 16321.
void Write(const std::string& folder, const std::string& name, const std::string& bytes)
{
	for (char cut : {char(0), char(1)})
	{
		std::ofstream out(folder + "/" + name + (cut ? "-chunks" : "-whole"), std::ios::binary);
		out.put(cut ? char(1) : char(0xFF));
		out << bytes;
		if (!out)
		{
			std::fprintf(stderr, "cannot write %s\n", name.c_str());
			std::exit(1);
		}
	}
}

// A new client for each seed starts stream ids and header compression afresh.
void Seed(const std::string& folder, const std::string& name, const std::function<void(Client&)>& script)
{
	Client client;
	script(client);
	Write(folder, name, client.Bytes());
}
}

int main(int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
		return 2;
	}
	// The folder must exist, since opening a file does not create it.
	std::string folder = argv[1];
	Seed(folder, "get", [](Client& c) { c.Submit(Request("GET", "/")); });
	Seed(folder, "post-body", [](Client& c) { c.Submit(Request("POST", "/body"), "hello"); });
	Seed(folder, "trailers", [](Client& c) { c.Submit(Request("POST", "/body"), "abc", {{"x-check", "1"}}); });
	Seed(folder, "many-streams", [](Client& c) {
		for (const char* path : {"/", "/later", "/stream", "/never", "/abc"})
		{
			c.Submit(Request("GET", path));
		}
	});
	Seed(folder, "reset", [](Client& c) {
		int32_t id = c.Submit(Request("GET", "/later"));
		nghttp2_submit_rst_stream(c.Session(), NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
	});
	// 70000 bytes exceed the initial window of 65535, so the seed stops 4465 bytes short, with its
	// stream unended.
	Seed(folder, "window", [](Client& c) { c.Submit(Request("PUT", "/body"), std::string(70000, 'b')); });
	Seed(folder, "ping-settings", [](Client& c) {
		// A stream window of 100 makes the server hold back most of the 2003 bytes /stream writes
		// before its end.
		nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 100}, {NGHTTP2_SETTINGS_MAX_FRAME_SIZE, 20000}};
		nghttp2_submit_settings(c.Session(), NGHTTP2_FLAG_NONE, settings, 2);
		nghttp2_submit_ping(c.Session(), NGHTTP2_FLAG_NONE, nullptr);
		nghttp2_submit_window_update(c.Session(), NGHTTP2_FLAG_NONE, 0, 1000);
		c.Submit(Request("GET", "/stream"));
	});
	Seed(folder, "goaway", [](Client& c) {
		c.Submit(Request("GET", "/"));
		nghttp2_submit_goaway(c.Session(), NGHTTP2_FLAG_NONE, 0, NGHTTP2_NO_ERROR, nullptr, 0);
	});
	Seed(folder, "headers", [](Client& c) {
		c.Submit({{":method", "GET"}, {":scheme", "https"}, {":authority", "host"}, {":path", "/a?b=c"},
		          {"cookie", "a=1"}, {"cookie", "b=2"}, {"x-long", std::string(3000, 'h')}});
	});
	return 0;
}
