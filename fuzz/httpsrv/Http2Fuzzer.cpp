// The HTTP/2 server's session glue around nghttp2 (connection, session,
// responses) over a memory transport: the test stream that records writes
// and runs completions when drained. The first input byte picks how the
// rest, the client's bytes, is cut into reads. The handler answers by path:
//   /later   after the last read; /stream  in three writes;
//   /body    once the body is in; /never   not at all;
//   anything else at once, with a body as long as the path.
// Besides memory safety:
//   - the server's bytes are whole frames, the first its SETTINGS, none
//     longer than the default frame size, every stream frame on a stream a
//     client may open (odd);
//   - an answer always comes: unless the client reset a stream or went away
//     or the connection closed, every request answered gets its response
//     head or a reset from the server.

#include "HttpServer.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzCheck.h"

namespace
{
constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr size_t kDefaultFrameSize = 16384;

enum FrameType : uint8_t
{
	kData = 0,
	kHeaders = 1,
	kRstStream = 3,
	kSettings = 4,
	kPushPromise = 5,
	kGoAway = 7,
	kContinuation = 9,
};

struct FrameCounts
{
	size_t frames = 0;
	size_t heads = 0;
	size_t resets = 0;
	size_t goAways = 0;
	bool whole = true;
};

// Walks frames from `at`: what the bytes hold, and whether they end on a
// frame boundary.
FrameCounts Walk(std::string_view bytes, bool server)
{
	FrameCounts counts;
	size_t at = 0;
	while (bytes.size() - at >= 9)
	{
		const auto* header = reinterpret_cast<const uint8_t*>(bytes.data() + at);
		size_t length = size_t(header[0]) << 16 | size_t(header[1]) << 8 | header[2];
		uint8_t type = header[3];
		uint32_t stream = (uint32_t(header[5]) << 24 | uint32_t(header[6]) << 16 | uint32_t(header[7]) << 8 | header[8]) & 0x7FFFFFFF;
		if (server)
		{
			Check(length <= kDefaultFrameSize);
			Check(counts.frames > 0 || (type == kSettings && stream == 0));
			Check(type != kPushPromise);
			Check(stream == 0 || stream % 2 == 1);
		}
		if (bytes.size() - at - 9 < length)
		{
			break;
		}
		counts.frames++;
		counts.heads += type == kHeaders;
		counts.resets += type == kRstStream;
		counts.goAways += type == kGoAway;
		at += 9 + length;
	}
	counts.whole = at == bytes.size();
	return counts;
}

using Request = fwRefContainer<net::HttpRequest>;
using Response = fwRefContainer<net::HttpResponse>;

class Harness : public testhttp::ServerOnFakeStream<net::Http2ServerImpl>
{
public:
	void TestBody() override {}

	void Run(const uint8_t* data, size_t size)
	{
		onRequest = [this](Request request, Response response) { Answer(request, response); };
		Connect();
		size_t longest = 1 + size_t(data[0]) * 64;
		std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
		for (size_t at = 0; at < input.size() && !stream->closed; at += longest)
		{
			stream->Receive(input.substr(at, longest));
			m_output += stream->TakeOutput();
		}
		for (Response& response : m_later)
		{
			response->End("later");
		}
		stream->Drain();
		m_output += stream->TakeOutput();

		FrameCounts server = Walk(m_output, true);
		Check(server.whole);
		// The client's frames after its preface, for its resets and GOAWAY.
		FrameCounts client;
		if (input.starts_with(kPreface))
		{
			client = Walk(input.substr(kPreface.size()), false);
		}
		if (!stream->closed && input.starts_with(kPreface) && client.resets == 0 && client.goAways == 0 && server.goAways == 0)
		{
			Check(server.heads + server.resets >= m_answered);
		}
		m_later.clear();
		if (!stream->closed)
		{
			stream->Close();
		}
	}

private:
	void Answer(const Request& request, const Response& response)
	{
		std::string path(request->GetPath());
		if (path == "/never")
		{
			return;
		}
		if (path == "/body")
		{
			request->SetDataHandler([this, response](const std::vector<uint8_t>& body) {
				++m_answered;
				response->End(std::to_string(body.size()));
			});
			return;
		}
		++m_answered;
		if (path == "/later")
		{
			m_later.push_back(response);
		}
		else if (path == "/stream")
		{
			response->Write(std::string("one"));
			response->Write(std::string(2000, 'x'));
			response->End("three");
		}
		else
		{
			response->End(std::string(path.size(), 'a'));
		}
	}

	std::string m_output;
	std::vector<Response> m_later;
	size_t m_answered = 0;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
	{
		return 0;
	}
	Harness harness;
	harness.Run(data, size);
	return 0;
}
