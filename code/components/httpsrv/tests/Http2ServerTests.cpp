// The HTTP/2 server against an in-process nghttp2 client: request
// assembly, the head and body on the wire, flow control, cancels, the
// body limit, trailers and fatal protocol errors.

#include "H2TestClient.h"
#include "HttpServer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testhttp;

namespace
{
using Request = fwRefContainer<net::HttpRequest>;
using Response = fwRefContainer<net::HttpResponse>;

// Each test sets onRequest, submits requests, calls client->Pump() to move bytes between client
// and server, then reads what the client gathered under the stream id. The requests and responses
// lists keep what the server handed out, so a test can answer later, from another thread, or after
// the stream has gone. With no onRequest set, a request just stays unanswered.
class Http2 : public ServerOnFakeStream<net::Http2ServerImpl>
{
protected:
	void SetUp() override
	{
		Connect();
		client = std::make_unique<H2TestClient>(stream);
	}

	void TearDown() override
	{
		client.reset();
		// A test may already have ended the connection, as ProtocolGarbageClosesTheConnection
		// does, so Close runs only on a stream that is still open.
		if (!stream->closed)
		{
			stream->Close();
		}
	}

	std::unique_ptr<H2TestClient> client;
};

// Keeps wire order and duplicates, so a test can compare the complete field sequence in one check.
std::vector<std::string> Names(const H2Exchange& exchange)
{
	std::vector<std::string> names;
	for (const auto& [name, value] : exchange.headers)
	{
		names.push_back(name);
	}
	return names;
}
}

TEST_F(Http2, RequestCarriesHostFromAuthorityFirstAndNoPseudoHeaders)
{
	onRequest = [](Request, Response response) { response->End("hi"); };
	auto fields = H2TestClient::Get("/p?q=1");
	fields.emplace_back("host", "other");
	fields.emplace_back("x-thing", "1");
	int32_t id = client->Request(fields);
	client->Pump();

	ASSERT_EQ(requests.size(), 1u);
	auto request = requests[0];
	EXPECT_EQ(request->GetVersion(), (std::pair<int, int>{2, 0}));
	EXPECT_EQ(request->GetMethod(), "GET");
	EXPECT_EQ(request->GetPath(), "/p?q=1");
	std::vector<std::string> hosts;
	for (const auto& [name, value] : request->GetHeaders())
	{
		EXPECT_NE(name[0], ':');
		if (name == "host")
		{
			hosts.push_back(value.str());
		}
	}
	// The authority becomes a host entry ahead of the client's own host field; neither replaces
	// the other.
	EXPECT_EQ(hosts, (std::vector<std::string>{"test", "other"}));
	EXPECT_EQ((*client)[id].body, "hi");
	EXPECT_TRUE((*client)[id].closed);
}

TEST_F(Http2, HeadCarriesStatusThenGivenThenOwnFieldsWithoutTransferEncoding)
{
	onRequest = [](Request, Response response) {
		// Set in mixed case and with X-B first, yet expected in lower case and with content-type
		// first: HTTP/2 field names must be lower case, and the response's own fields leave sorted
		// rather than in the order they were set. Transfer-Encoding has to go because HTTP/2
		// forbids it, and the reason phrase has no place in an HTTP/2 head.
		response->SetHeader("X-B", "own");
		response->SetHeader("Transfer-Encoding", "chunked");
		response->SetHeader("Content-Type", "text/plain");
		HeaderMap given;
		given.emplace("x-a", "given");
		response->WriteHead(404, "Ignored Phrase", given);
		response->End();
	};
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Pump();
	EXPECT_EQ(Names((*client)[id]), (std::vector<std::string>{":status", "x-a", "content-type", "x-b"}));
	EXPECT_EQ((*client)[id].headers[0].second, "404");
}

TEST_F(Http2, EndWithNothingQueuedSendsAnEmptyFinalDataFrame)
{
	onRequest = [](Request, Response response) {
		response->WriteHead(204);
		response->End();
	};
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Pump();
	// Each pair is a DATA frame's length and whether it ended the stream. The head alone does not
	// end it here; one zero-length frame does.
	EXPECT_EQ((*client)[id].dataFrames, (std::vector<std::pair<size_t, bool>>{{0, true}}));
}

TEST_F(Http2, EmptyWritesLeaveTheQueueAndTheStreamEnds)
{
	int completions = 0;
	onRequest = [&](Request, Response response) {
		// An empty write still completes, and with true: adding ok counts successes only. One
		// empty piece stands at the front of the queue and one between "a" and "b", so both must
		// be passed over for the rest to leave.
		response->Write(std::string(""), [&](bool ok) { completions += ok; });
		response->Write(std::string("a"));
		response->Write(std::string(""));
		response->Write(std::string("b"));
		response->End();
	};
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Pump();
	EXPECT_EQ((*client)[id].body, "ab");
	EXPECT_TRUE((*client)[id].closed);
	ASSERT_FALSE((*client)[id].dataFrames.empty());
	EXPECT_TRUE((*client)[id].dataFrames.back().second);
	EXPECT_EQ(completions, 1);
}

TEST_F(Http2, EmptyEndFromAnotherThreadEndsTheStream)
{
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Pump();
	ASSERT_EQ(responses.size(), 1u);
	// The closure holds its own reference to the response. Joining before the Pump means the call
	// has finished before the test thread touches the connection again.
	std::thread([response = responses[0]] { response->End(""); }).join();
	client->Pump();
	EXPECT_TRUE((*client)[id].closed);
	// Nobody chose a status or wrote a head, so ending the response has to send a default 200
	// first.
	EXPECT_EQ((*client)[id].headers[0], (std::pair<std::string, std::string>{":status", "200"}));
	EXPECT_EQ((*client)[id].dataFrames, (std::vector<std::pair<size_t, bool>>{{0, true}}));
}

TEST_F(Http2, LargeBodyCrossesTheFlowControlWindow)
{
	std::string big(100000, 'q');
	for (size_t i = 0; i < big.size(); ++i)
	{
		// The running alphabet makes a lost, repeated or moved part show up as a mismatch. A gap
		// of a multiple of 26 bytes would keep the pattern but change the length.
		big[i] = static_cast<char>('a' + i % 26);
	}
	int completions = 0;
	onRequest = [&](Request, Response response) {
		// HTTP/2's default window is 65535 bytes, so with it at least 34465 of the 100000 must
		// wait for the client's window update. The write still completes once, not once per frame.
		response->Write(big, [&](bool ok) { completions += ok; });
		response->End();
	};
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Pump();
	EXPECT_EQ((*client)[id].body, big);
	ASSERT_FALSE((*client)[id].dataFrames.empty());
	EXPECT_TRUE((*client)[id].dataFrames.back().second);
	EXPECT_EQ(completions, 1);
}

TEST_F(Http2, ManyWritesLeaveWholeAndInOrderWhileTheWindowHoldsThemBack)
{
	// Pieces of many sizes, four times the flow-control window in all: half
	// written at once, the other half each from the completion of an
	// earlier piece, so pieces join the queue while others leave it.
	constexpr size_t kPieces = 60;
	std::vector<std::string> pieces;
	std::string whole;
	for (size_t i = 0; i < kPieces; ++i)
	{
		// Sizes run from 1000 to 6723 bytes and neighbours differ in letter as well as length, so
		// two swapped pieces cannot produce the same text.
		pieces.emplace_back(1000 + 97 * i, static_cast<char>('a' + i % 26));
		whole += pieces.back();
	}
	size_t completions = 0;
	onRequest = [&](Request, Response response) {
		for (size_t i = 0; i < kPieces / 2; ++i)
		{
			// The completion of piece i queues piece 30 + i, so the body equals `whole` only if
			// completions run in write order and not inside Write itself: otherwise piece 30 would
			// be queued ahead of piece 1. The index and the response are captured by value because
			// the loop and the handler are over by the time later completions run.
			response->Write(pieces[i], [&, response, i](bool ok) {
				completions += ok;
				response->Write(pieces[kPieces / 2 + i], [&](bool ok) { completions += ok; });
				if (i == kPieces / 2 - 1)
				{
					// Piece 29's completion has just queued piece 59, the last one. Ending any
					// sooner would finish the response with pieces still to be written.
					response->End();
				}
			});
		}
	};
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Pump();
	EXPECT_EQ((*client)[id].body, whole);
	ASSERT_FALSE((*client)[id].dataFrames.empty());
	EXPECT_TRUE((*client)[id].dataFrames.back().second);
	EXPECT_TRUE((*client)[id].closed);
	EXPECT_EQ(completions, kPieces);
}

TEST_F(Http2, BodyReachesTheDataHandlerOnceAtEndOfStream)
{
	std::vector<std::string> bodies;
	onRequest = [&](Request request, Response response) {
		// The handler is installed while the head is being handled, before the body is complete.
		// Capturing the response by value keeps it alive until then.
		request->SetDataHandler([&bodies, response](const std::vector<uint8_t>& body) {
			bodies.emplace_back(body.begin(), body.end());
			response->End("got");
		});
	};
	auto fields = H2TestClient::Get("/");
	// The first field Get returns is the method, so overwriting it turns the request into a POST.
	fields[0].second = "POST";
	int32_t id = client->Request(fields, std::string(40000, 'p'));
	client->Pump();
	ASSERT_EQ(bodies.size(), 1u);
	EXPECT_EQ(bodies[0].size(), 40000u);
	EXPECT_EQ((*client)[id].body, "got");
}

TEST_F(Http2, AHeadThatEndsTheStreamDeliversAnEmptyBody)
{
	std::vector<std::string> bodies;
	onRequest = [&](Request request, Response response) {
		request->SetDataHandler([&bodies, response](const std::vector<uint8_t>& body) {
			bodies.emplace_back(body.begin(), body.end());
			response->End("answered");
		});
	};
	auto fields = H2TestClient::Get("/client");
	fields[0].second = "POST";
	auto declared = fields;
	declared.emplace_back("content-length", "0");
	int32_t empty = client->Request(declared);
	int32_t undeclared = client->Request(fields);
	client->Pump();
	// Two empty strings, not an empty list: each data handler ran exactly once, whether the length
	// was declared as 0 or left out.
	EXPECT_EQ(bodies, (std::vector<std::string>{"", ""}));
	EXPECT_EQ((*client)[empty].body, "answered");
	EXPECT_EQ((*client)[undeclared].body, "answered");
}

TEST_F(Http2, TrailersCompleteTheBodyWithoutRunningHandlersAgain)
{
	std::vector<std::string> bodies;
	onRequest = [&](Request request, Response response) {
		request->SetDataHandler([&bodies, response](const std::vector<uint8_t>& body) {
			bodies.emplace_back(body.begin(), body.end());
			response->End("");
		});
	};
	auto fields = H2TestClient::Get("/");
	fields[0].second = "POST";
	// Trailers arrive as a second header block on the same stream. They must finish the body
	// instead of starting another request, which is why the request count stays at 1.
	client->Request(fields, "payload", true, {{"x-checksum", "1"}});
	client->Pump();
	EXPECT_EQ(requests.size(), 1u);
	EXPECT_EQ(bodies, (std::vector<std::string>{"payload"}));
}

TEST_F(Http2, BodyOverTheLimitResetsTheStreamAndCancelsTheRequest)
{
	int cancels = 0;
	bool delivered = false;
	onRequest = [&](Request request, Response) {
		request->SetCancelHandler([&] { ++cancels; });
		request->SetDataHandler([&](const std::vector<uint8_t>&) { delivered = true; });
	};
	auto fields = H2TestClient::Get("/");
	fields[0].second = "POST";
	// 5242881 bytes, one more than 5 MiB. The data handler must not see a partial body, and only
	// this stream is reset, not the connection.
	int32_t id = client->Request(fields, std::string(5 * 1024 * 1024 + 1, 'x'));
	client->Pump();
	EXPECT_TRUE((*client)[id].closed);
	EXPECT_EQ((*client)[id].errorCode, static_cast<uint32_t>(NGHTTP2_CANCEL));
	EXPECT_FALSE(delivered);
	EXPECT_EQ(cancels, 1);
	EXPECT_FALSE(stream->closed);

	// The connection goes on serving.
	onRequest = [](Request, Response response) { response->End("still"); };
	int32_t next = client->Request(H2TestClient::Get("/next"));
	client->Pump();
	EXPECT_EQ((*client)[next].body, "still");
}

TEST_F(Http2, BodiesOfOneConnectionShareOneLimit)
{
	std::vector<size_t> delivered;
	onRequest = [&](Request request, Response response) {
		request->SetDataHandler([&delivered, response](const std::vector<uint8_t>& body) {
			delivered.push_back(body.size());
			response->End("ok");
		});
	};
	auto fields = H2TestClient::Get("/");
	fields[0].second = "POST";
	// Each body is under the limit of one stream; together they are over
	// the connection's, so the stream that crosses it is reset.
	constexpr size_t kBody = 3 * 1024 * 1024;
	int32_t first = client->Request(fields, std::string(kBody, 'x'));
	int32_t second = client->Request(fields, std::string(kBody, 'y'));
	client->Pump();
	ASSERT_TRUE((*client)[first].closed);
	ASSERT_TRUE((*client)[second].closed);
	// Which stream crosses the shared limit depends on how their frames interleave, so the test
	// counts resets (each comparison adds 0 or 1) instead of naming the loser.
	int resets = ((*client)[first].errorCode == NGHTTP2_CANCEL) + ((*client)[second].errorCode == NGHTTP2_CANCEL);
	EXPECT_EQ(resets, 1);
	EXPECT_EQ(delivered, (std::vector<size_t>{kBody}));
	EXPECT_FALSE(stream->closed);

	// What the reset stream held is released: a new body of the same size fits.
	int32_t third = client->Request(fields, std::string(kBody, 'z'));
	client->Pump();
	// The delivered body's 3 MiB must have been given back too, since 3 + 3 MiB has just proved
	// too much for one connection.
	EXPECT_EQ((*client)[third].body, "ok");
	EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(Http2, AnsweredInsideTheHandlerTheRequestIsNotKeptForItsBody)
{
	bool delivered = false;
	onRequest = [&](Request request, Response response) {
		// The order matters: the answer is complete before the data handler is set, so the body
		// that follows has nobody left to receive it.
		response->End("early");
		request->SetDataHandler([&](const std::vector<uint8_t>&) { delivered = true; });
	};
	auto fields = H2TestClient::Get("/");
	fields[0].second = "POST";
	int32_t id = client->Request(fields, "late body");
	client->Pump();
	EXPECT_EQ((*client)[id].body, "early");
	EXPECT_FALSE(delivered);
}

TEST_F(Http2, ResetBeforeEndCancelsOnceAndDropsLaterWrites)
{
	int cancels = 0;
	onRequest = [&](Request request, Response) { request->SetCancelHandler([&] { ++cancels; }); };
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Pump();
	client->Reset(id);
	client->Pump();
	EXPECT_EQ(cancels, 1);

	bool completed = false;
	// The response outlives its stream because `responses` holds a reference. A write on it is
	// dropped and its completion is not called at all, not even with false.
	responses[0]->Write(std::string("after"), [&](bool) { completed = true; });
	responses[0]->End();
	client->Pump();
	EXPECT_FALSE(completed);
	EXPECT_EQ((*client)[id].body, "");
}

TEST_F(Http2, ResetAfterEndRunsNoCancelHandler)
{
	int cancels = 0;
	onRequest = [&](Request request, Response response) {
		request->SetCancelHandler([&] { ++cancels; });
		response->WriteHead(200);
		response->End();
	};
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Reset(id);
	client->Pump();
	// Cancelling reports a request given up before its answer was finished. End had already
	// settled this one, so the reset leaves nothing to cancel.
	EXPECT_EQ(cancels, 0);
}

TEST_F(Http2, ClosingTheConnectionCancelsEveryLiveResponse)
{
	int cancels = 0;
	onRequest = [&](Request request, Response) { request->SetCancelHandler([&] { ++cancels; }); };
	for (int i = 0; i < 3; ++i)
	{
		client->Request(H2TestClient::Get("/"));
	}
	client->Pump();
	ASSERT_EQ(requests.size(), 3u);
	stream->Close();
	// No Pump comes between, so the cancel handlers have to run inside Close.
	EXPECT_EQ(cancels, 3);
}

TEST_F(Http2, CloseConnectionOnOneResponseClosesTheStream)
{
	client->Request(H2TestClient::Get("/"));
	client->Request(H2TestClient::Get("/"));
	client->Pump();
	// Streams share one connection, so this also takes down the second request, which is still
	// unanswered.
	responses[0]->CloseConnection();
	EXPECT_TRUE(stream->closed);
	EXPECT_TRUE(responses[0]->HasEnded());
}

TEST_F(Http2, EndedResponseStopsTheHandlerChain)
{
	bool secondAsked = false;
	// Runs ahead of the fixture's onRequest although it is registered later. It returns false, so
	// what keeps onRequest from being asked is the ended response, not the return value.
	Server().RegisterHandler(Handler([&](Request, Response response) {
		response->End("front");
		return false;
	}));
	onRequest = [&](Request, Response) { secondAsked = true; };
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Pump();
	EXPECT_FALSE(secondAsked);
	EXPECT_EQ((*client)[id].body, "front");
}

TEST_F(Http2, HeadThatCannotBeSentEndsTheStream)
{
	onRequest = [](Request, Response response) {
		// Past what nghttp2 sends in one header block.
		response->SetHeader("x-huge", std::string(100 * 1024, 'h'));
		response->End("never");
	};
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Pump();
	EXPECT_TRUE((*client)[id].closed);
	// Without a head no body may follow, so the client gets a reset rather than a stream that
	// stays open with no answer.
	EXPECT_EQ((*client)[id].errorCode, static_cast<uint32_t>(NGHTTP2_INTERNAL_ERROR));
	EXPECT_EQ((*client)[id].body, "");

	// The connection goes on serving.
	onRequest = [](Request, Response response) { response->End("fine"); };
	int32_t next = client->Request(H2TestClient::Get("/next"));
	client->Pump();
	EXPECT_EQ((*client)[next].body, "fine");
}

TEST_F(Http2, UnansweredRequestLeavesItsStreamOpen)
{
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Pump();
	// An unanswered request is not an error: a handler may keep the response and answer it later,
	// as the tests with worker threads do.
	EXPECT_FALSE((*client)[id].closed);
	EXPECT_TRUE((*client)[id].headers.empty());
}

TEST_F(Http2, ResponseWrittenFromAnotherThreadArrivesInOrder)
{
	int32_t id = client->Request(H2TestClient::Get("/"));
	client->Pump();
	ASSERT_EQ(responses.size(), 1u);
	std::thread([response = responses[0]] {
		response->SetHeader("x-from", "worker");
		response->Write(std::string("one,"));
		response->Write(std::string("two"));
		response->End();
	}).join();
	client->Pump();
	EXPECT_EQ((*client)[id].body, "one,two");
	EXPECT_TRUE((*client)[id].closed);
}

TEST_F(Http2, ManyAnswersToOneReadLeaveInOneWrite)
{
	onRequest = [](Request, Response response) { response->End("ok"); };
	// Lets the connection setup finish first, so that its writes are not counted among those of
	// the answers.
	client->Pump();
	std::vector<int32_t> ids;
	for (int i = 0; i < 20; ++i)
	{
		ids.push_back(client->Request(H2TestClient::Get("/")));
	}
	size_t before = stream->writes.size();
	client->Pump();
	// Twenty heads and bodies are gathered into a single write; sending each answer by itself
	// would give at least twenty.
	EXPECT_EQ(stream->writes.size() - before, 1u);
	for (int32_t id : ids)
	{
		EXPECT_EQ((*client)[id].body, "ok");
	}
}

TEST_F(Http2, ProtocolGarbageClosesTheConnection)
{
	// Goes straight to the server, past the client. HTTP/1.1 text is not valid HTTP/2 framing, and
	// the connection must be closed by the time Receive returns.
	stream->Receive("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
	EXPECT_TRUE(stream->closed);
}
