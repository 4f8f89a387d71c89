// The HTTP/1.1 server on a stream that runs on the test thread: exact
// response bytes, framing by version, keep-alive and the request limit,
// pipelining, bodies, and the requests that must close the connection.

#include "HttpServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>

#include <regex>

using namespace testhttp;

namespace
{
using Request = fwRefContainer<net::HttpRequest>;
using Response = fwRefContainer<net::HttpResponse>;

class Http1 : public ServerOnFakeStream<net::HttpServerImpl>
{
protected:
	void SetUp() override
	{
		// A connection lives until its stream closes.
		TearDown();
		Connect();
	}

	void TearDown() override
	{
		if (stream)
		{
			// Queued work runs, as a loop would run it after the close.
			stream->Close();
			stream->Drain();
		}
	}

	// The output with the Date line taken out, after checking its form.
	std::string Output()
	{
		std::string out = stream->TakeOutput();
		static const std::regex date("Date: [A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT\r\n");
		return std::regex_replace(out, date, "");
	}
	// The request twice in one segment, each answered by `answer`: the first
	// answer opens with `expected`, and when it closes the connection it is
	// all that goes out, the second request never answered.
	void ExpectPipelinedAnswer(const std::string& what, const std::string& request,
	                           const std::function<void(Response)>& answer, const std::string& expected, bool closes)
	{
		SetUp();
		requests.clear();
		onRequest = [&answer](Request, Response response) { answer(response); };
		stream->Receive(request + request);
		std::string out = Output();
		EXPECT_EQ(out.substr(0, expected.size()), expected) << what;
		EXPECT_EQ(out.size() == expected.size(), closes) << what << ": " << out;
		EXPECT_EQ(stream->closed, closes) << what;
		EXPECT_EQ(requests.size(), closes ? 1u : 2u) << what;
	}
};
}

TEST_F(Http1, Http10EndIsFramedWithContentLength)
{
	onRequest = [](Request, Response response) { response->End("0123456789"); };
	stream->Receive("GET / HTTP/1.0\r\n\r\n");
	EXPECT_EQ(Output(), "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 10\r\n\r\n0123456789");
	EXPECT_FALSE(stream->closed);
}

TEST_F(Http1, Http11EndIsChunked)
{
	onRequest = [](Request, Response response) { response->End(std::string(18, 'z')); };
	stream->Receive("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
	EXPECT_EQ(Output(), "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n12\r\n" +
	                        std::string(18, 'z') + "\r\n0\r\n\r\n");
}

TEST_F(Http1, LargeChunkKeepsItsFraming)
{
	onRequest = [](Request, Response response) { response->End(std::string(20000, 'z')); };
	stream->Receive("GET / HTTP/1.1\r\n\r\n");
	EXPECT_EQ(Output(), "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n4e20\r\n" +
	                        std::string(20000, 'z') + "\r\n0\r\n\r\n");
}

TEST_F(Http1, AnAnswerEndedAtOnceLeavesInOneStreamWriteAndAStreamedOneSendsItsHeadFirst)
{
	struct Case
	{
		const char* request;
		std::function<void(Response)> answer;
		std::vector<std::string> writes;
	};
	const std::string head = "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n";
	const Case cases[] = {
	    {"GET / HTTP/1.1\r\n\r\n", [](Response r) { r->End("abc"); }, {head + "3\r\nabc\r\n0\r\n\r\n"}},
	    {"GET / HTTP/1.1\r\n\r\n", [](Response r) { r->End(""); }, {head + "0\r\n\r\n"}},
	    {"GET / HTTP/1.0\r\n\r\n",
	     [](Response r) { r->End("abc"); },
	     {"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc"}},
	    {"HEAD / HTTP/1.1\r\n\r\n", [](Response r) { r->End("abc"); }, {head}},
	    {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n",
	     [](Response r) { r->End("abc"); },
	     {"HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"}},
	    // A head written first leaves at once, and each body write as it comes.
	    {"GET / HTTP/1.1\r\n\r\n",
	     [](Response r) {
		     r->WriteHead(200);
		     r->End("abc");
	     },
	     {head, "3\r\nabc\r\n", "0\r\n\r\n"}},
	    {"GET / HTTP/1.1\r\n\r\n",
	     [](Response r) {
		     r->Write(std::string("ab"));
		     r->End("c");
	     },
	     {head, "2\r\nab\r\n", "1\r\nc\r\n", "0\r\n\r\n"}},
	};
	for (const auto& c : cases)
	{
		SetUp();
		const auto& answer = c.answer;
		onRequest = [&answer](Request, Response response) { answer(response); };
		stream->Receive(c.request);
		std::vector<std::string> writes;
		static const std::regex date("Date: [^\r]*\r\n");
		for (const auto& write : stream->writes)
		{
			writes.push_back(std::regex_replace(write, date, ""));
		}
		EXPECT_EQ(writes, c.writes) << c.request;
	}
}

TEST_F(Http1, HeadIsWrittenInOneStreamWriteWithHeadersInNameOrder)
{
	onRequest = [](Request, Response response) {
		response->SetHeader("X-B", "2");
		response->SetHeader("Content-Type", "text/plain");
		response->SetHeader("content-type", "text/html");
		response->SetHeader("X-A", std::vector<std::string>{"1", "one"});
		response->SetStatusCode(404);
		response->End("gone");
	};
	stream->Receive("GET / HTTP/1.1\r\n\r\n");
	ASSERT_FALSE(stream->writes.empty());
	EXPECT_TRUE(stream->writes[0].starts_with("HTTP/1.1 404 Not Found\r\nDate: "));
	EXPECT_TRUE(stream->writes[0].ends_with("\r\n\r\n"));
	EXPECT_EQ(Output(), "HTTP/1.1 404 Not Found\r\nConnection: keep-alive\r\ncontent-type: text/html\r\n"
	                    "Transfer-Encoding: chunked\r\nX-A: 1\r\nX-A: one\r\nX-B: 2\r\n\r\n4\r\ngone\r\n0\r\n\r\n");
}

TEST_F(Http1, StatusWithoutPhraseEndsAfterTheSpace)
{
	onRequest = [](Request, Response response) {
		response->SetStatusCode(299);
		response->End("");
	};
	stream->Receive("GET / HTTP/1.0\r\n\r\n");
	EXPECT_TRUE(Output().starts_with("HTTP/1.1 299 \r\n"));
}

TEST_F(Http1, IdentityAndHandlerLengthChooseContentLength)
{
	onRequest = [](Request request, Response response) {
		if (request->GetPath() == "/identity")
		{
			response->SetHeader("Transfer-Encoding", "identity");
		}
		else
		{
			response->SetHeader("Content-Length", "3");
			response->SetHeader("Transfer-Encoding", "identity");
		}
		response->End("abc");
	};
	stream->Receive("GET /identity HTTP/1.1\r\n\r\n");
	EXPECT_EQ(Output(), "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc");
	stream->Receive("GET /own HTTP/1.1\r\n\r\n");
	EXPECT_EQ(Output(), "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc");
}

TEST_F(Http1, LengthFramingSendsAKnownLengthAndElseRunsTheBodyToTheClose)
{
	// Without chunks, a length taken from a first piece would have the rest
	// of the body read as the next answer: only a length known when the head
	// goes out is sent; otherwise the answer ends with the connection.
	struct Case
	{
		const char* request;
		std::function<void(Response)> answer;
		std::string expected;
		bool closes;
	};
	const std::string body(20000, 'z');
	const Case cases[] = {
	    {"GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->Write(std::string("12345"));
		     r->Write(std::string("6789abc"));
		     r->End();
	     },
	     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n123456789abc", true},
	    {"GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->WriteHead(200);
		     r->End("abc");
	     },
	     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc", true},
	    {"GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->WriteHead(200);
		     r->End();
	     },
	     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true},
	    {"GET / HTTP/1.1\r\n\r\n",
	     [](Response r) {
		     r->SetHeader("Transfer-Encoding", "identity");
		     r->Write(std::string("ab"));
		     r->End("cd");
	     },
	     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabcd", true},
	    // The handler's own length, and the whole body of an End, are known.
	    {"GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->SetHeader("Content-Length", "3");
		     r->Write(std::string("ab"));
		     r->End("c");
	     },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc", false},
	    {"GET / HTTP/1.0\r\n\r\n", [&body](Response r) { r->End(body); },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 20000\r\n\r\n" + body, false},
	    {"GET / HTTP/1.1\r\n\r\n",
	     [](Response r) {
		     r->SetHeader("Transfer-Encoding", "identity");
		     r->End("abc");
	     },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc", false},
	    // An answer without a body needs no close to end.
	    {"HEAD / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->WriteHead(200);
		     r->End();
	     },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\n", false},
	    {"GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->WriteHead(304);
		     r->End();
	     },
	     "HTTP/1.1 304 Not Modified\r\nConnection: keep-alive\r\n\r\n", false},
	};
	for (const auto& c : cases)
	{
		// The same request pipelined behind one whose answer runs to the
		// close is never answered.
		ExpectPipelinedAnswer(c.request, c.request, c.answer, c.expected, c.closes);
	}
}

TEST_F(Http1, ABodyThatMisfitsItsDeclaredLengthGoesOutCutAndTheConnectionCloses)
{
	// The peer reads exactly the declared bytes as the body: more would be
	// taken for the next answer, fewer made up from it. A length a reader
	// could take otherwise frames nothing and is dropped.
	struct Case
	{
		const char* what;
		const char* request;
		std::function<void(Response)> answer;
		std::string expected;
		bool closes;
	};
	const std::string big(20000, 'z');
	const Case cases[] = {
	    {"more than declared, in one end", "GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->SetHeader("Content-Length", "2");
		     r->End("hello");
	     },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nhe", true},
	    {"more than declared, over writes", "GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->SetHeader("Content-Length", "3");
		     r->Write(std::string("ab"));
		     r->Write(std::string("cdef"));
		     r->Write(std::string("gh"));
		     r->End();
	     },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc", true},
	    {"more than declared, in a large end", "GET / HTTP/1.0\r\n\r\n",
	     [&big](Response r) {
		     r->SetHeader("Content-Length", "10");
		     r->End(big);
	     },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 10\r\n\r\n" + big.substr(0, 10), true},
	    {"more than the given list declares", "GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     net::HeaderMap headers;
		     headers.emplace("Content-Length", "1");
		     r->WriteHead(200, headers);
		     r->End("xy");
	     },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 1\r\n\r\nx", true},
	    {"fewer than declared", "GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->SetHeader("Content-Length", "5");
		     r->Write(std::string("abc"));
		     r->End();
	     },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nabc", true},
	    {"a length that is not digits, with the whole body", "GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->SetHeader("Content-Length", "abc");
		     r->End("xyz");
	     },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nxyz", false},
	    {"lengths that disagree, with the body streamed", "GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->SetHeader("Content-Length", std::vector<std::string>{"2", "3"});
		     r->Write(std::string("abcd"));
		     r->End();
	     },
	     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabcd", true},
	    {"the declared length exactly", "GET / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->SetHeader("Content-Length", "4");
		     r->Write(std::string("ab"));
		     r->End("cd");
	     },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 4\r\n\r\nabcd", false},
	    {"an answer to HEAD carries no body", "HEAD / HTTP/1.0\r\n\r\n",
	     [](Response r) {
		     r->SetHeader("Content-Length", "10");
		     r->WriteHead(200);
		     r->End();
	     },
	     "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 10\r\n\r\n", false},
	};
	for (const auto& c : cases)
	{
		ExpectPipelinedAnswer(c.what, c.request, c.answer, c.expected, c.closes);
	}
}

TEST_F(Http1, WriteHeadFirstOnHttp11IsChunked)
{
	onRequest = [](Request, Response response) {
		response->WriteHead(200);
		response->End();
	};
	stream->Receive("GET / HTTP/1.1\r\n\r\n");
	EXPECT_EQ(Output(), "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
}

TEST_F(Http1, WriteHeadWithListSendsThatListWithTheBodyFraming)
{
	onRequest = [](Request, Response response) {
		response->SetHeader("X-Own", "not sent");
		HeaderMap given;
		given.emplace("X-Given", "1");
		response->WriteHead(201, given);
		EXPECT_EQ(response->GetStatusCode(), 200);
		response->Write(std::string("ab"));
		response->End();
	};
	stream->Receive("GET / HTTP/1.1\r\n\r\n");
	EXPECT_EQ(Output(), "HTTP/1.1 201 Created\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n"
	                    "X-Given: 1\r\n\r\n2\r\nab\r\n0\r\n\r\n");
}

TEST_F(Http1, GivenDateLineReplacesTheServerDate)
{
	onRequest = [](Request, Response response) {
		response->SetHeader("Date", "then");
		response->End("");
	};
	stream->Receive("GET / HTTP/1.0\r\n\r\n");
	EXPECT_EQ(stream->TakeOutput(), "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 0\r\nDate: then\r\n\r\n");
}

TEST_F(Http1, AnswersWithoutBodyCarryNoBodyBytesAndKeepTheConnection)
{
	struct Case
	{
		const char* request;
		int status;
		std::string expected;
	};
	const Case cases[] = {
	    {"HEAD / HTTP/1.1\r\n\r\n", 200, "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n"},
	    {"HEAD / HTTP/1.0\r\n\r\n", 200, "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\n"},
	    {"GET / HTTP/1.1\r\n\r\n", 204, "HTTP/1.1 204 No Content\r\nConnection: keep-alive\r\n\r\n"},
	    {"GET / HTTP/1.0\r\n\r\n", 304, "HTTP/1.1 304 Not Modified\r\nConnection: keep-alive\r\n\r\n"},
	    {"GET / HTTP/1.1\r\n\r\n", 304, "HTTP/1.1 304 Not Modified\r\nConnection: keep-alive\r\n\r\n"},
	};
	for (const auto& c : cases)
	{
		SetUp();
		int status = c.status;
		onRequest = [status](Request request, Response response) {
			if (request->GetPath() == "/next")
			{
				response->End("ok");
				return;
			}
			response->SetStatusCode(status);
			response->End("hello");
		};
		stream->Receive(c.request);
		EXPECT_EQ(Output(), c.expected) << c.request << status;
		// The connection is still in step: the next request is answered.
		stream->Receive("GET /next HTTP/1.0\r\n\r\n");
		EXPECT_EQ(Output(), "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok");
		EXPECT_FALSE(stream->closed);
	}
}

TEST_F(Http1, ConnectionHeaderDecidesKeepAlive)
{
	struct Case
	{
		const char* connection;
		bool keepAlive;
	};
	const Case cases[] = {{"Keep-Alive", true}, {"keep", true}, {"", true}, {"close", false},
	                      {"keep-alive, Upgrade", false}};
	for (const auto& c : cases)
	{
		SetUp();
		onRequest = [](Request, Response response) { response->End("x"); };
		stream->Receive(fmt::format("GET / HTTP/1.1\r\nConnection: {}\r\n\r\n", c.connection));
		std::string out = Output();
		EXPECT_NE(out.find(c.keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n"), std::string::npos)
		    << c.connection;
		EXPECT_EQ(stream->closed, !c.keepAlive) << c.connection;
	}
}

TEST_F(Http1, SixthSequentialRequestIsAnsweredWithClose)
{
	onRequest = [](Request, Response response) { response->End("x"); };
	for (int i = 1; i <= 6; ++i)
	{
		stream->Receive("GET / HTTP/1.1\r\n\r\n");
		std::string out = Output();
		bool close = out.find("Connection: close\r\n") != std::string::npos;
		EXPECT_EQ(close, i == 6) << i;
	}
	EXPECT_TRUE(stream->closed);
}

// A client that reads "Connection: close" drops whatever follows it, so
// the requests pipelined behind that answer are never parsed, however late
// the close itself comes.
TEST_F(Http1, NoPipelinedRequestIsAnsweredAfterAnAnswerThatCloses)
{
	const std::string plain = "GET / HTTP/1.1\r\n\r\n";
	struct Case
	{
		const char* name;
		std::string burst;
		size_t answered;
	};
	std::string overTheLimit;
	for (int i = 0; i < 14; ++i)
	{
		overTheLimit += plain;
	}
	const Case cases[] = {
	    {"client asks", "GET /1 HTTP/1.1\r\nConnection: close\r\n\r\n" + plain + plain, 1},
	    // Passes through the head state beyond ten ask the client to close.
	    {"request limit", overTheLimit, 11},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		requests.clear();
		SetUp();
		stream->holdCompletions = true;
		onRequest = [](Request, Response response) { response->End("x"); };
		stream->Receive(c.burst);
		// Each answer leaves for the socket before the next request is read.
		for (size_t drained = 1; drained < c.answered; ++drained)
		{
			EXPECT_EQ(requests.size(), drained);
			stream->CompleteHeldWrites();
		}
		EXPECT_EQ(requests.size(), c.answered);
		std::string out = Output();
		size_t close = out.find("Connection: close\r\n");
		ASSERT_NE(close, std::string::npos) << out;
		EXPECT_EQ(out.find("HTTP/1.1", close), std::string::npos) << out;
		EXPECT_FALSE(stream->closed);
		stream->CompleteHeldWrites();
		EXPECT_TRUE(stream->closed);
		EXPECT_EQ(requests.size(), c.answered);
	}
}

TEST_F(Http1, HeadInThreeSegmentsIsOneRequest)
{
	stream->Receive("GET /split HT");
	stream->Receive("TP/1.1\r\nHost: a");
	EXPECT_TRUE(requests.empty());
	stream->Receive("\r\n\r\n");
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0]->GetPath(), "/split");
	EXPECT_EQ(requests[0]->GetHeader("host"), "a");
	EXPECT_EQ(requests[0]->GetVersion(), (std::pair<int, int>{1, 1}));
	EXPECT_EQ(requests[0]->GetRemoteAddress().GetPort(), 40000);
}

TEST_F(Http1, PipelinedRequestsAreAnsweredOneAfterAnother)
{
	stream->Receive("GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n");
	ASSERT_EQ(requests.size(), 1u);
	responses[0]->End("first");
	stream->Drain();
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[1]->GetPath(), "/2");
	responses[1]->End("second");
	std::string out = Output();
	EXPECT_LT(out.find("first"), out.find("second"));
}

// A peer that pipelines and reads nothing must not make the server queue
// one answer per request: the next head waits until the answer before it
// has left for the socket, in either framing.
TEST_F(Http1, NextPipelinedRequestWaitsUntilTheAnswerHasDrained)
{
	for (const char* version : {"HTTP/1.1", "HTTP/1.0"})
	{
		SCOPED_TRACE(version);
		requests.clear();
		responses.clear();
		SetUp();
		stream->holdCompletions = true;
		onRequest = [](Request, Response response) { response->End(std::string(4096, 'x')); };
		std::string head = std::string("GET /players.json ") + version + "\r\nConnection: keep-alive\r\n\r\n";
		stream->Receive(head + head + head);
		EXPECT_EQ(requests.size(), 1u);
		stream->Drain();
		EXPECT_EQ(requests.size(), 1u);
		stream->CompleteHeldWrites();
		EXPECT_EQ(requests.size(), 2u);
		stream->CompleteHeldWrites();
		EXPECT_EQ(requests.size(), 3u);
		stream->CompleteHeldWrites();
		EXPECT_FALSE(stream->closed);
	}
}

// A head that has begun runs the head deadline until it is complete,
// however it trickles in; a pipelined head behind an answer waits without
// it until it is read.
TEST_F(Http1, AHeadThatHasBegunRunsTheHeadDeadlineUntilItIsComplete)
{
	stream->Receive("GET /1 HT");
	EXPECT_TRUE(stream->headDeadlineRunning);
	stream->Receive("TP/1.1\r\nHost: a\r\n");
	EXPECT_TRUE(stream->headDeadlineRunning);
	stream->Receive("\r\nGET /2 HTTP/1.1\r\nHo");
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_FALSE(stream->headDeadlineRunning);
	responses[0]->End("a");
	stream->Drain();
	EXPECT_TRUE(stream->headDeadlineRunning);
	stream->Receive("st: a\r\n\r\n");
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_FALSE(stream->headDeadlineRunning);
	// A body is not a head.
	responses[1]->End("b");
	stream->Drain();
	stream->Receive("POST /3 HTTP/1.1\r\nContent-Length: 4\r\n\r\nab");
	ASSERT_EQ(requests.size(), 3u);
	EXPECT_FALSE(stream->headDeadlineRunning);
}

TEST_F(Http1, SecondEndDoesNotReleaseTheNextPipelinedRequest)
{
	stream->Receive("GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\nGET /3 HTTP/1.1\r\n\r\n");
	responses[0]->End("a");
	stream->Drain();
	ASSERT_EQ(requests.size(), 2u);
	responses[0]->End();
	stream->Drain();
	EXPECT_EQ(requests.size(), 2u);
}

TEST_F(Http1, WritesAfterTheEndAreRefusedAndTheNextAnswerStartsClean)
{
	// A refused write reports its failure; an End has no completion.
	using Completion = std::optional<bool>;
	struct Case
	{
		const char* version;
		std::function<void(Response, Completion&)> late;
		Completion expected;
	};
	const auto write = [](Response r, Completion& completed) {
		r->Write(std::string("late"), [&completed](bool ok) { completed = ok; });
	};
	const Case cases[] = {
	    {"HTTP/1.1", write, false},
	    {"HTTP/1.1", [](Response r, Completion&) { r->End("late"); }, std::nullopt},
	    {"HTTP/1.1", [](Response r, Completion&) { r->End(std::string(20000, 'l')); }, std::nullopt},
	    {"HTTP/1.0", write, false},
	    {"HTTP/1.0", [](Response r, Completion&) { r->End("late"); }, std::nullopt},
	};
	for (const auto& c : cases)
	{
		SetUp();
		Response first;
		onRequest = [&first](Request request, Response response) {
			if (!first.GetRef())
			{
				first = response;
			}
			response->End(std::string(request->GetPath().view()));
		};
		const std::string version = c.version;
		stream->Receive("GET /1 " + version + "\r\n\r\n");
		stream->Drain();
		ASSERT_TRUE(first.GetRef());
		Completion completed;
		c.late(first, completed);
		stream->Receive("GET /2 " + version + "\r\n\r\n");
		stream->Drain();
		const auto answer = [&version](const std::string& body) {
			return "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n" +
			       (version == "HTTP/1.1" ? "Transfer-Encoding: chunked\r\n\r\n2\r\n" + body + "\r\n0\r\n\r\n"
			                              : "Content-Length: 2\r\n\r\n" + body);
		};
		EXPECT_EQ(Output(), answer("/1") + answer("/2")) << version;
		EXPECT_EQ(completed, c.expected) << version;
	}
}

TEST_F(Http1, EndedResponseStopsTheHandlerChain)
{
	bool secondAsked = false;
	Server().RegisterHandler(Handler([&](Request, Response response) {
		response->End("front");
		return false;
	}));
	onRequest = [&](Request, Response) { secondAsked = true; };
	stream->Receive("GET / HTTP/1.0\r\n\r\n");
	EXPECT_FALSE(secondAsked);
	EXPECT_EQ(Output(), "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nfront");
}

TEST_F(Http1, NoHandlerTakingTheRequestStopsTheConnection)
{
	auto server = MakeRef<net::HttpServerImpl>();
	auto stand = MakeRef<StandInServer>();
	server->AttachToServer(stand);
	int asked = 0;
	server->RegisterHandler(Handler([&](Request, Response) {
		++asked;
		return false;
	}));
	auto quiet = MakeRef<FakeStream>();
	stand->Connect(quiet);
	quiet->Receive("GET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n");
	EXPECT_EQ(asked, 1);
	EXPECT_EQ(quiet->TakeOutput(), "");
	quiet->Close();
}

TEST_F(Http1, FixedLengthBodyIsDeliveredToTheDataHandler)
{
	std::string body;
	onRequest = [&](Request request, Response response) {
		request->SetDataHandler([&body, response](const std::vector<uint8_t>& bytes) {
			body.assign(bytes.begin(), bytes.end());
			response->End("done");
		});
	};
	stream->Receive("POST / HTTP/1.1\r\nContent-Length: 11\r\nExpect: 100-continue\r\n\r\nhello");
	EXPECT_EQ(stream->output, "");
	stream->Receive(" world");
	EXPECT_EQ(body, "hello world");
	EXPECT_NE(Output().find("done"), std::string::npos);
}

TEST_F(Http1, ExpectContinueIsAnsweredOnceTheHandlersWereAskedUnlessOneAnswered)
{
	constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
	struct Case
	{
		const char* head;
		const char* body;
		bool answersAtOnce;
		bool continues;
	};
	const Case cases[] = {
	    {"POST / HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n", "hello", false, true},
	    {"POST / HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-Continue\r\n\r\n", "hello", false, true},
	    {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n", "5\r\nhello\r\n0\r\n\r\n",
	     false, true},
	    // HTTP/1.0 peers' expectations are ignored; without a body there is
	    // nothing to wait for.
	    {"POST / HTTP/1.0\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n", "hello", false, false},
	    {"GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", "", false, false},
	    {"POST / HTTP/1.1\r\nContent-Length: 0\r\nExpect: 100-continue\r\n\r\n", "", false, false},
	    // A handler that refuses at once gives its status instead, and the
	    // connection closes: the peer may never send the body.
	    {"POST / HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n", "", true, false},
	};
	for (const auto& c : cases)
	{
		SetUp();
		bool answersAtOnce = c.answersAtOnce;
		std::string body;
		onRequest = [&body, answersAtOnce](Request request, Response response) {
			if (answersAtOnce)
			{
				response->SetStatusCode(413);
				response->End("no");
				return;
			}
			request->SetDataHandler([&body, response](const std::vector<uint8_t>& bytes) {
				body.assign(bytes.begin(), bytes.end());
				response->End("ok");
			});
			if (request->GetMethod() == "GET")
			{
				response->End("ok");
			}
		};
		stream->Receive(c.head);
		std::string interim = stream->TakeOutput();
		if (c.answersAtOnce)
		{
			EXPECT_TRUE(interim.starts_with("HTTP/1.1 413 ")) << c.head << interim;
			EXPECT_NE(interim.find("Connection: close\r\n"), std::string::npos) << c.head;
			EXPECT_TRUE(stream->closed) << c.head;
			continue;
		}
		if (c.continues)
		{
			EXPECT_EQ(interim, kContinue) << c.head;
		}
		else
		{
			EXPECT_EQ(interim.find("100 Continue"), std::string::npos) << c.head;
		}
		stream->Receive(c.body);
		std::string answer = interim + Output();
		EXPECT_NE(answer.find("ok"), std::string::npos) << c.head;
		EXPECT_FALSE(stream->closed) << c.head;
		EXPECT_EQ(body, c.continues ? "hello" : body) << c.head;
	}
}

TEST_F(Http1, ChunkedBodyInOneSegmentThenTheNextRequest)
{
	std::vector<std::string> bodies;
	onRequest = [&](Request request, Response response) {
		request->SetDataHandler([&bodies](const std::vector<uint8_t>& bytes) { bodies.emplace_back(bytes.begin(), bytes.end()); });
		response->End("");
	};
	stream->Receive("POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"
	                "POST /b HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n");
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(bodies, (std::vector<std::string>{"abcde", "z"}));
}

TEST_F(Http1, ChunkedBodyCompletedBeforeTheDataHandlerWaitsInTheRequest)
{
	stream->Receive("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nearly\r\n0\r\n\r\n");
	ASSERT_EQ(requests.size(), 1u);
	std::string body;
	requests[0]->SetDataHandler([&](const std::vector<uint8_t>& bytes) { body.assign(bytes.begin(), bytes.end()); });
	EXPECT_EQ(body, "early");
}

TEST_F(Http1, RefusedRequestsAreAnsweredWithTheirStatusAndClosed)
{
	constexpr std::string_view kBadRequest = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
	constexpr std::string_view kTooLarge =
	    "HTTP/1.1 413 Request Entity Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
	constexpr std::string_view kHeadersTooLarge =
	    "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
	std::string manyLines = "GET / HTTP/1.1\r\n";
	for (int i = 0; i < 51; ++i)
	{
		manyLines += "X-" + std::to_string(i) + ": v\r\n";
	}
	manyLines += "\r\n";
	struct Case
	{
		std::string_view raw;
		// Whether the head itself was sound enough to reach the handler.
		bool dispatched;
		std::string_view answer;
	};
	const Case cases[] = {
	    {"POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", false,
	     kBadRequest},
	    {"POST / HTTP/1.1\r\nContent-Length: 3x\r\n\r\nabc", false, kBadRequest},
	    {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", false, kBadRequest},
	    {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", false, kBadRequest},
	    {"POST / HTTP/1.1\r\nContent-Length: 3, 3\r\n\r\nabc", false, kBadRequest},
	    {"POST / HTTP/1.1\r\nContent-Length: 5242881\r\n\r\n", false, kTooLarge},
	    {"POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", false, kTooLarge},
	    {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", false, kTooLarge},
	    {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", false, kBadRequest},
	    {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", false, kBadRequest},
	    {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", true, kBadRequest},
	    {"GET / HTTP/2.0\r\n\r\n", false, kBadRequest},
	    {"GET /\x01 HTTP/1.1\r\n\r\n", false, kBadRequest},
	    {"GET /a b HTTP/1.1\r\n\r\n", false, kBadRequest},
	    {manyLines, false, kHeadersTooLarge},
	    // A folded line may carry what one reader takes as part of the value
	    // and another drops: refused outright.
	    {"POST / HTTP/1.1\r\nContent-Length: 5\r\n 0\r\n\r\nhello", false, kBadRequest},
	    {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\tx\r\n\r\n0\r\n\r\n", false, kBadRequest},
	    {"GET / HTTP/1.1\r\nX-Note: a\r\n\tb\r\nHost: h\r\n\r\n", false, kBadRequest},
	};
	for (const auto& [raw, dispatched, answer] : cases)
	{
		requests.clear();
		SetUp();
		// The handler takes the request and leaves it open, so any byte
		// written is the server's own.
		stream->Receive(raw);
		EXPECT_TRUE(stream->closed) << raw;
		EXPECT_EQ(requests.size(), dispatched ? 1u : 0u) << raw;
		EXPECT_EQ(stream->TakeOutput(), answer) << raw;
	}
}

TEST_F(Http1, BadBodyAfterItsAnswerBeganGetsItsStatusOnlyOnceThatAnswerEnded)
{
	for (bool ended : {false, true})
	{
		SCOPED_TRACE(ended);
		requests.clear();
		SetUp();
		onRequest = [ended](Request, Response response) {
			if (ended)
			{
				response->End("done");
			}
			else
			{
				response->Write(std::string("partial"));
			}
		};
		stream->Receive("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
		ASSERT_NE(Output().find(ended ? "done" : "partial"), std::string::npos);
		stream->Receive("zz\r\n");
		EXPECT_TRUE(stream->closed);
		// A status line inside an answer that has begun would garble it.
		EXPECT_EQ(Output(), ended ? "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n" : "");
	}
}

TEST_F(Http1, EmptyDeclaredBodyIsDeliveredWithItsHead)
{
	std::vector<std::string> bodies;
	onRequest = [&](Request request, Response response) {
		request->SetDataHandler([&bodies, response](const std::vector<uint8_t>& bytes) {
			bodies.emplace_back(bytes.begin(), bytes.end());
			response->End("answered");
		});
	};
	// One write, as a client sends an empty POST and then another request.
	stream->Receive("POST /client HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"
	                "POST /client HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab");
	stream->Drain();
	EXPECT_EQ(bodies, (std::vector<std::string>{"", "ab"}));
	std::string out = Output();
	EXPECT_NE(out.find("answered"), out.rfind("answered")) << out;
	EXPECT_FALSE(stream->closed);
}

TEST_F(Http1, AbsoluteFormTargetIsServedByItsPathAndAuthority)
{
	stream->Receive("GET http://127.0.0.1:30120/info.json?x=1 HTTP/1.1\r\nHost: elsewhere\r\n\r\n");
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0]->GetPath(), "/info.json?x=1");
	EXPECT_EQ(requests[0]->GetHeader("host", ""), "127.0.0.1:30120");
	EXPECT_EQ(requests[0]->GetHeaders().count(std::string_view("host")), 1u);
}

TEST_F(Http1, RepeatedEqualContentLengthIsOneLength)
{
	std::string body;
	onRequest = [&](Request request, Response) {
		request->SetDataHandler([&](const std::vector<uint8_t>& bytes) { body.assign(bytes.begin(), bytes.end()); });
	};
	stream->Receive("POST / HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nok");
	EXPECT_EQ(body, "ok");
	EXPECT_FALSE(stream->closed);
}

TEST_F(Http1, BufferedBytesLimitIsFiveMebibytes)
{
	stream->Receive("GET / HTTP/1.1\r\n\r\n");
	ASSERT_EQ(requests.size(), 1u);
	// The request is not answered: what follows waits in the buffer.
	stream->Receive(std::string(5 * 1024 * 1024, 'a'));
	EXPECT_FALSE(stream->closed);
	stream->Receive("a");
	EXPECT_TRUE(stream->closed);
	// A status now would pass for the answer to the waiting request.
	EXPECT_EQ(stream->TakeOutput(), "");
}

TEST_F(Http1, HeadOverTheBufferLimitIsAnswered431)
{
	stream->Receive("GET / HTTP/1.1\r\nX-Long: " + std::string(5 * 1024 * 1024, 'a'));
	EXPECT_TRUE(stream->closed);
	EXPECT_TRUE(requests.empty());
	EXPECT_EQ(stream->TakeOutput(),
	          "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(Http1, ChunkedBodyCountsItsEncodedBytesAgainstTheLimit)
{
	stream->Receive("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
	std::string chunk = fmt::format("{:x}\r\n{}\r\n", 1024 * 1024, std::string(1024 * 1024, 'b'));
	for (int i = 0; i < 4; ++i)
	{
		stream->Receive(chunk);
	}
	EXPECT_EQ(stream->TakeOutput(), "");
	stream->Receive(chunk);
	EXPECT_EQ(stream->TakeOutput(),
	          "HTTP/1.1 413 Request Entity Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(Http1, RefusalsCloseOnceTheirAnswerIsWrittenAndParseNothingMore)
{
	// The stream reads and drops what the peer still sends once it closes;
	// until then, what arrives after the refusal is not taken for requests.
	for (std::string_view refused : {"POST / HTTP/1.1\r\nContent-Length: 3x\r\n\r\nabc",
	                                 "POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n"})
	{
		SCOPED_TRACE(refused);
		requests.clear();
		SetUp();
		stream->holdCompletions = true;
		stream->Receive(refused);
		stream->Receive("GET /after HTTP/1.1\r\n\r\n");
		EXPECT_FALSE(stream->closed);
		stream->CompleteHeldWrites();
		EXPECT_TRUE(stream->closed);
		EXPECT_TRUE(requests.empty());
	}
}

TEST_F(Http1, OnlyAClientThatAskedForTheCloseAndSentNothingMoreIsNotDrained)
{
	struct Case
	{
		const char* name;
		// Each piece arrives once the answers to those before have gone.
		std::vector<std::string> pieces;
		bool nothingToRead;
	};
	const Case cases[] = {
	    {"asked, read whole", {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n"}, true},
	    {"asked, body read whole", {"POST / HTTP/1.1\r\nConnection: close\r\nContent-Length: 2\r\n\r\nab"}, true},
	    {"asked, a request after it", {"GET / HTTP/1.1\r\nConnection: close\r\n\r\nGET / HTTP/1.1\r\n\r\n"}, false},
	    {"asked, answered before its body", {"POST / HTTP/1.1\r\nConnection: close\r\nContent-Length: 9\r\n\r\nab"}, false},
	    // The server's own limit: the client may have sent more already.
	    {"the request limit", std::vector<std::string>(6, "GET / HTTP/1.1\r\n\r\n"), false},
	    {"refused", {"GET /a b HTTP/1.1\r\nConnection: close\r\n\r\n"}, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		requests.clear();
		SetUp();
		onRequest = [](Request, Response response) { response->End("ok"); };
		for (const auto& piece : c.pieces)
		{
			stream->Receive(piece);
		}
		EXPECT_TRUE(stream->closed);
		EXPECT_EQ(stream->closedWithNothingToRead, c.nothingToRead);
	}
}

TEST_F(Http1, CloseBeforeEndRunsTheCancelHandlerOnce)
{
	int cancels = 0;
	onRequest = [&](Request request, Response) { request->SetCancelHandler([&] { ++cancels; }); };
	stream->Receive("GET / HTTP/1.1\r\n\r\n");
	responses[0]->CloseConnection();
	EXPECT_TRUE(stream->closed);
	EXPECT_EQ(cancels, 1);
}

TEST_F(Http1, CloseAfterEndRunsNoCancelHandler)
{
	int cancels = 0;
	onRequest = [&](Request request, Response response) {
		request->SetCancelHandler([&] { ++cancels; });
		response->End("x");
	};
	stream->Receive("GET / HTTP/1.1\r\n\r\n");
	stream->Close();
	EXPECT_EQ(cancels, 0);
}

TEST_F(Http1, ConnectionTimeoutGoesToTheStream)
{
	onRequest = [](Request, Response response) { response->SetConnectionTimeout(30000); };
	stream->Receive("GET / HTTP/1.1\r\n\r\n");
	EXPECT_EQ(stream->timeouts, (std::vector<uint64_t>{30000}));
}

TEST_F(Http1, EndFromAnotherThreadPostsTheReparse)
{
	// The fake stream belongs to the test thread, so the other thread ends
	// the first response only once Receive has returned; the second request
	// is answered on the test thread.
	std::promise<void> received;
	std::shared_future<void> ready = received.get_future().share();
	std::thread worker;
	int calls = 0;
	onRequest = [&](Request, Response response) {
		if (calls++ == 0)
		{
			worker = std::thread([response, ready] {
				ready.wait();
				response->End("late");
			});
		}
		else
		{
			response->End("second");
		}
	};
	stream->Receive("GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n");
	received.set_value();
	worker.join();
	EXPECT_EQ(requests.size(), 1u);
	stream->Drain();
	EXPECT_EQ(requests.size(), 2u);
}

TEST_F(Http1, DataHandlerOfABodylessRequestIsReleasedByTheNextRequestAndByTheClose)
{
	std::vector<std::weak_ptr<int>> watches;
	onRequest = [&](Request request, Response response) {
		auto held = std::make_shared<int>(0);
		watches.push_back(held);
		// Holds its own request and response, as handlers often do.
		request->SetDataHandler([held, request, response](const std::vector<uint8_t>&) {});
		response->End("x");
	};
	stream->Receive("POST /1 HTTP/1.1\r\n\r\n");
	stream->Receive("POST /2 HTTP/1.1\r\n\r\n");
	ASSERT_EQ(watches.size(), 2u);
	EXPECT_TRUE(watches[0].expired());
	EXPECT_FALSE(watches[1].expired());
	requests.clear();
	responses.clear();
	stream->Close();
	EXPECT_TRUE(watches[1].expired());
}
