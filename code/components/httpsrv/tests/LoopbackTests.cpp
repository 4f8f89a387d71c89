// Both servers over real loopback sockets with the clients people use:
// curl for HTTP/1.0, keep-alive and chunked uploads, raw pipelined
// requests, nghttp with prior knowledge and h2load for HTTP/2.

#include "LoopbackSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

using namespace testhttp;

namespace
{
using Request = fwRefContainer<net::HttpRequest>;
using Response = fwRefContainer<net::HttpResponse>;

// Answers "<method> <path> HTTP/<major>.<minor> body=<length>:<first bytes>"
// once the body is in; requests without a declared body answer at once.
fwRefContainer<net::HttpHandler> EchoHandler()
{
	return Handler([](Request request, Response response) {
		// Holds request and response by value because, for a request with a body, it runs after
		// the handler has returned.
		auto answer = [request, response](const std::vector<uint8_t>& body) {
			auto [major, minor] = request->GetVersion();
			response->SetHeader("Content-Type", "text/plain");
			// Echoes at most 16 bytes, and min keeps the range inside shorter bodies: 7 bytes come
			// back whole, 300000 come back as their first 16, and an empty body gives "body=0:".
			response->End(fmt::format("{} {} HTTP/{}.{} body={}:{}", request->GetMethod().view(),
			                          request->GetPath().view(), major, minor, body.size(),
			                          std::string(body.begin(), body.begin() + std::min<size_t>(body.size(), 16))));
		};
		const auto& headers = request->GetHeaders();
		// HTTP/2 needs neither field to carry a body, so a POST counts as having one even when
		// nothing is declared.
		bool hasBody = headers.find(std::string_view("content-length")) != headers.end() ||
		               headers.find(std::string_view("transfer-encoding")) != headers.end() ||
		               request->GetMethod() == "POST";
		if (hasBody)
		{
			request->SetDataHandler(answer);
		}
		else
		{
			answer({});
		}
		return true;
	});
}

// The name is built from process id and size: parallel runs stay apart, but two files of the same
// size in one process would share a path. The caller removes the file. Its content starts with A
// to P, the 16 bytes the echo shows.
std::string WriteTempFile(size_t size)
{
	std::string path = fmt::format("/tmp/httpsrv-upload-{}-{}.bin", getpid(), size);
	std::ofstream file(path, std::ios::binary);
	for (size_t i = 0; i < size; ++i)
	{
		file.put(static_cast<char>('A' + i % 26));
	}
	return path;
}

// The server member is built, and has been probed with a connection, before SetUp registers the
// handler. That order works because requests come only from the test body. Each test gets a fresh
// server on its own port.
class Http1Loopback : public testing::Test
{
protected:
	void SetUp() override { server.http->RegisterHandler(EchoHandler()); }
	LoopbackServer<net::HttpServerImpl> server;
};

class Http2Loopback : public testing::Test
{
protected:
	void SetUp() override { server.http->RegisterHandler(EchoHandler()); }
	LoopbackServer<net::Http2ServerImpl> server;
};
}

TEST_F(Http1Loopback, CurlHttp10GetsContentLength)
{
	// -0 makes curl speak HTTP/1.0 and -i puts the response head into the output.
	auto result = RunCommand("curl -s -0 -i " + server.Url("/ten"));
	ASSERT_EQ(result.exitCode, 0) << result.output;
	EXPECT_TRUE(result.output.starts_with("HTTP/1.1 200 OK\r\n")) << result.output;
	// HTTP/1.0 has no chunked coding, so the length must be given: "GET /ten HTTP/1.0 body=0:" is
	// 25 bytes. The status line still says HTTP/1.1; only the echoed request version is 1.0.
	EXPECT_NE(result.output.find("Content-Length: 25\r\n"), std::string::npos) << result.output;
	EXPECT_TRUE(result.output.ends_with("GET /ten HTTP/1.0 body=0:")) << result.output;
}

TEST_F(Http1Loopback, CurlHttp11ReusesTheConnection)
{
	// Both URLs go to one curl process, which is what allows reuse. The -v log is written to
	// stderr, and RunCommand folds that into the output.
	auto result = RunCommand("curl -s -v " + server.Url("/a") + " " + server.Url("/b"));
	ASSERT_EQ(result.exitCode, 0) << result.output;
	EXPECT_NE(result.output.find("Transfer-Encoding: chunked"), std::string::npos) << result.output;
	EXPECT_NE(result.output.find("GET /a HTTP/1.1 body=0:"), std::string::npos);
	EXPECT_NE(result.output.find("GET /b HTTP/1.1 body=0:"), std::string::npos);
	EXPECT_NE(result.output.find("Re-using existing connection"), std::string::npos) << result.output;
}

TEST_F(Http1Loopback, CurlChunkedUploadArrivesWhole)
{
	std::string file = WriteTempFile(300000);
	auto result = RunCommand("curl -s -H 'Transfer-Encoding: chunked' --data-binary @" + file + " " + server.Url("/up"));
	// Removed before the assertion, because a failing ASSERT leaves the test at once and would
	// leave the file behind.
	std::remove(file.c_str());
	ASSERT_EQ(result.exitCode, 0) << result.output;
	EXPECT_EQ(result.output, "POST /up HTTP/1.1 body=300000:ABCDEFGHIJKLMNOP");
}

TEST_F(Http1Loopback, CurlFixedLengthUpload)
{
	// The single quotes keep the shell from taking & as its background operator.
	auto result = RunCommand("curl -s --data-binary 'a=1&b=2' " + server.Url("/form"));
	ASSERT_EQ(result.exitCode, 0) << result.output;
	EXPECT_EQ(result.output, "POST /form HTTP/1.1 body=7:a=1&b=2");
}

TEST_F(Http1Loopback, BodyStillSentAfterItsRefusalIsReadNotReset)
{
	// A client that sends its whole body before it reads (curl without
	// 100-continue) must be able to send it and then read the 413; a server
	// that closed with the body unread would reset the connection instead.
	Socket socket;
	ASSERT_TRUE(socket.Connect(server.port));
	ASSERT_TRUE(socket.Send("POST /upload HTTP/1.1\r\nContent-Length: 33554432\r\n\r\n"));
	std::string piece(1024 * 1024, 'b');
	for (int i = 0; i < 32; ++i)
	{
		// 32 pieces of 1 MiB make exactly the declared 33554432 bytes. Had the server reset the
		// connection, a Send would fail partway.
		ASSERT_TRUE(socket.Send(piece)) << "reset after " << i << " MiB";
	}
	std::string out = socket.ReceiveUntil([](const std::string& text) { return text.find("\r\n\r\n") != std::string::npos; });
	EXPECT_EQ(out, "HTTP/1.1 413 Request Entity Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

namespace
{
std::string Chunked(size_t chunks, size_t chunkSize)
{
	std::string body;
	for (size_t i = 0; i < chunks; ++i)
	{
		// Chunk sizes are written in hexadecimal, so a chunk of 1 << 20 bytes starts with
		// "100000". The zero-sized chunk after the loop ends the body.
		body += fmt::format("{:x}\r\n", chunkSize) + std::string(chunkSize, 'c') + "\r\n";
	}
	return body + "0\r\n\r\n";
}

std::string Answer(std::string_view status)
{
	return fmt::format("HTTP/1.1 {}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", status);
}
}

// Each request is refused long before its last byte, which the client sends
// before it reads (as a script's blocking upload does): it must be able to
// send it all and read the whole refusal, and the connection then ends
// within the drain's time bound even while the client keeps trickling.
TEST_F(Http1Loopback, RefusedWhileStillSendingReadsTheRefusalAndEndsWithinTheBound)
{
	const std::string body(8 << 20, 'b');
	std::string manyLines;
	for (int i = 0; i < 60; ++i)
	{
		// Sixty short lines come to about 530 bytes, so it is their number and not their size that
		// has to bring the 431. The case with the huge X-Big field covers size.
		manyLines += fmt::format("X-{}: v\r\n", i);
	}
	struct Case
	{
		const char* name;
		std::string request;
		std::string answer;
	};
	const Case cases[] = {
	    {"malformed request line", "GET /a b c HTTP/1.1\r\nContent-Length: 8388608\r\n\r\n" + body,
	     Answer("400 Bad Request")},
	    {"malformed length", "POST / HTTP/1.1\r\nContent-Length: 8x\r\n\r\n" + body, Answer("400 Bad Request")},
	    {"malformed chunk", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\nzz\r\n" + body,
	     Answer("400 Bad Request")},
	    {"too many header lines", "POST / HTTP/1.1\r\n" + manyLines + "Content-Length: 8388608\r\n\r\n" + body,
	     Answer("431 Request Header Fields Too Large")},
	    {"head over the limit", "GET / HTTP/1.1\r\nX-Big: " + body, Answer("431 Request Header Fields Too Large")},
	    {"declared body over the limit", "POST / HTTP/1.1\r\nContent-Length: 8388608\r\n\r\n" + body,
	     Answer("413 Request Entity Too Large")},
	    {"chunked body over the limit",
	     "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(8, 1 << 20),
	     Answer("413 Request Entity Too Large")},
	};
	// Runs on several threads at once. A failing ASSERT returns only from this lambda, so the
	// other clients carry on.
	auto refuse = [this](const Case& c, size_t pieces) {
		SCOPED_TRACE(fmt::format("{}, {} writes", c.name, pieces));
		Socket socket;
		ASSERT_TRUE(socket.Connect(server.port));
		auto start = std::chrono::steady_clock::now();
		// Rounding up keeps the count at or below `pieces`, and with 1 the piece is longer than
		// the request, so everything goes out in one Send. 100 bytes in 32 pieces would give 4
		// bytes each and 25 sends.
		size_t piece = c.request.size() / pieces + 1;
		for (size_t offset = 0; offset < c.request.size(); offset += piece)
		{
			ASSERT_TRUE(socket.Send(c.request.substr(offset, piece))) << "reset after " << offset;
		}
		// The condition is never met, so this reads until the server closes or five seconds pass,
		// and any byte after the refusal would break the comparison.
		std::string out = socket.ReceiveUntil([](const std::string&) { return false; });
		EXPECT_EQ(out, c.answer);
		EXPECT_TRUE(socket.peerClosed);
		EXPECT_TRUE(socket.TrickleUntilCut(std::chrono::seconds(10)));
		// The drain's two seconds, and what a loaded machine adds.
		EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
	};
	// All at once: each takes the drain's time bound.
	std::vector<std::thread> clients;
	for (const auto& c : cases)
	{
		for (size_t pieces : {1, 32})
		{
			// std::thread copies its arguments, so std::cref avoids copying a request of 8 MiB per
			// thread. `cases` outlives the threads because they are joined below.
			clients.emplace_back(refuse, std::cref(c), pieces);
		}
	}
	for (auto& client : clients)
	{
		client.join();
	}
}

TEST_F(Http1Loopback, CurlHeadGetsNoBody)
{
	// -I sends HEAD. The second URL follows the first in the same run, so body bytes wrongly sent
	// after the first answer could also spoil the second.
	auto result = RunCommand("curl -s -I " + server.Url("/h") + " " + server.Url("/after"));
	ASSERT_EQ(result.exitCode, 0) << result.output;
	EXPECT_NE(result.output.find("HTTP/1.1 200 OK"), std::string::npos) << result.output;
	EXPECT_EQ(result.output.find("body="), std::string::npos) << result.output;
}

TEST_F(Http1Loopback, PipelinedRequestsOnOneSocketAnswerInOrder)
{
	Socket socket;
	ASSERT_TRUE(socket.Connect(server.port));
	// All four requests leave in one Send. The body "abc" runs straight into the third request
	// line, so the server must take exactly three bytes for it.
	ASSERT_TRUE(socket.Send("GET /1 HTTP/1.1\r\nHost: x\r\n\r\n"
	                        "POST /2 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
	                        "GET /3 HTTP/1.1\r\nConnection: close\r\n\r\n"
	                        "GET /4 HTTP/1.1\r\nHost: x\r\n\r\n"));
	std::string out = socket.ReceiveUntil([](const std::string&) { return false; });
	EXPECT_TRUE(socket.peerClosed);
	size_t first = out.find("GET /1 HTTP/1.1 body=0:");
	size_t second = out.find("POST /2 HTTP/1.1 body=3:abc");
	size_t third = out.find("GET /3 HTTP/1.1 body=0:");
	ASSERT_NE(first, std::string::npos) << out;
	ASSERT_NE(second, std::string::npos) << out;
	ASSERT_NE(third, std::string::npos) << out;
	EXPECT_LT(first, second);
	EXPECT_LT(second, third);
	EXPECT_NE(out.find("Connection: close\r\n"), std::string::npos);
	// Nothing follows the answer that closes.
	EXPECT_EQ(out.find("HTTP/1.1 200", third), std::string::npos) << out;
	// The fourth request was sent together with the others, but "Connection: close" on the third
	// means it must not be answered.
	EXPECT_EQ(out.find("GET /4"), std::string::npos) << out;
}

TEST_F(Http1Loopback, SmugglingAttemptClosesTheSocket)
{
	Socket socket;
	ASSERT_TRUE(socket.Connect(server.port));
	// The two fields disagree about where the body ends: by length it is four bytes, "0\r\n\r",
	// while by chunks it is five, "0\r\n\r\n". Whichever is chosen decides where the next request
	// begins, so the server must refuse instead of choosing.
	ASSERT_TRUE(socket.Send("POST / HTTP/1.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n"
	                        "0\r\n\r\nGET /hidden HTTP/1.1\r\n\r\n"));
	std::string out = socket.ReceiveUntil([](const std::string&) { return false; });
	EXPECT_TRUE(socket.peerClosed);
	// Refused before the hidden request is read: only the refusal comes back.
	EXPECT_EQ(out, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(Http2Loopback, NghttpWithPriorKnowledge)
{
	// -n drops the body and -v prints the frames, so the checks look at header fields and
	// settings, not at the echoed text.
	auto result = RunCommand("nghttp -nv " + server.Url("/h2?x=1"));
	ASSERT_EQ(result.exitCode, 0) << result.output;
	EXPECT_NE(result.output.find(":status: 200"), std::string::npos) << result.output;
	EXPECT_NE(result.output.find("content-type: text/plain"), std::string::npos) << result.output;
	EXPECT_NE(result.output.find("SETTINGS_MAX_CONCURRENT_STREAMS(0x03):100"), std::string::npos) << result.output;
}

TEST_F(Http2Loopback, NghttpUploadsABody)
{
	std::string file = WriteTempFile(200000);
	auto result = RunCommand("nghttp -d " + file + " " + server.Url("/post"));
	std::remove(file.c_str());
	ASSERT_EQ(result.exitCode, 0) << result.output;
	// Without -v nghttp prints just the body, so the whole output can be compared.
	EXPECT_EQ(result.output, "POST /post HTTP/2.0 body=200000:ABCDEFGHIJKLMNOP");
}

TEST_F(Http2Loopback, H2loadCompletesEveryRequest)
{
	// 8 connections with 20 streams each keep up to 160 requests in flight, below the 100 streams
	// per connection the server announces. The time limit is raised from the default 20 seconds to
	// 60.
	auto result = RunCommand("h2load -n 2000 -c 8 -m 20 " + server.Url("/load"), 60);
	ASSERT_EQ(result.exitCode, 0) << result.output;
	EXPECT_NE(result.output.find("2000 total, 2000 started, 2000 done, 2000 succeeded, 0 failed, 0 errored"),
	          std::string::npos)
	    << result.output;
}
