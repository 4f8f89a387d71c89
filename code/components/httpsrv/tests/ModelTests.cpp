// Header strings and lists, the request's body and cancel hand-over, the
// reason phrases and the handler order: the shared model both protocols
// stand on.

#include "HttpServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testhttp;

namespace
{
fwRefContainer<net::HttpRequest> MakeRequest(HeaderMap headers = {})
{
	return MakeRef<net::HttpRequest>(1, 1, "GET", "/", std::move(headers), Loopback(1));
}

// Exposes the protected phrase table.
struct PhraseReader : net::HttpResponse
{
	using net::HttpResponse::GetStatusMessage;
};
}

TEST(HeaderString, KeepsLongTextWholeAndShortTextInline)
{
	std::string longName(200, 'x');
	HeaderString name(longName);
	EXPECT_EQ(name.view(), longName);
	EXPECT_FALSE(name.IsInline());

	HeaderString shortName(std::string(64, 'y'));
	EXPECT_TRUE(shortName.IsInline());

	HeaderString moved(std::move(name));
	EXPECT_EQ(moved.view(), longName);
	HeaderString copy = moved;
	copy = copy.view().substr(0, 3);
	EXPECT_EQ(copy.view(), "xxx");
	EXPECT_STREQ(copy.c_str(), "xxx");
}

TEST(HeaderMap, OrdersCaseInsensitivelyAndKeepsEqualNamesInInsertionOrder)
{
	HeaderMap headers;
	headers.emplace("b", "1");
	headers.emplace("A", "2");
	headers.emplace("a", "3");
	headers.emplace("\x80", "4");
	headers.emplace("ab", "5");

	std::vector<std::string> order;
	for (const auto& [name, value] : headers)
	{
		order.push_back(name.str() + "=" + value.str());
	}
	// Bytes of 0x80 and above compare as negative and come first.
	EXPECT_EQ(order, (std::vector<std::string>{"\x80=4", "A=2", "a=3", "ab=5", "b=1"}));
	EXPECT_EQ(headers.find(std::string_view("AB"))->second, "5");
}

TEST(HeaderMap, SeventeenEntriesAndMore)
{
	HeaderMap headers;
	for (int i = 0; i < 40; ++i)
	{
		headers.emplace(HeaderString(fmt::format("h{:02}", i)), "v");
	}
	EXPECT_EQ(headers.size(), 40u);
	EXPECT_EQ(headers.begin()->first, "h00");
}

TEST(HttpRequest, GetHeaderReturnsFirstOfEqualNamesOrDefault)
{
	HeaderMap headers;
	headers.emplace("X-Twice", "first");
	headers.emplace("x-twice", "second");
	auto request = MakeRequest(headers);
	EXPECT_EQ(request->GetHeader("X-TWICE"), "first");
	EXPECT_EQ(request->GetHeader("missing", "fallback"), "fallback");
	// The default default is a view of no bytes at all.
	EXPECT_TRUE(request->GetHeader("missing").empty());
}

TEST(HttpRequest, BodyBeforeHandlerIsKeptAndHandedOverOnce)
{
	auto request = MakeRequest();
	request->DeliverBody({'a', 'b'});

	int firstCalls = 0;
	int secondCalls = 0;
	request->SetDataHandler([&](const std::vector<uint8_t>& body) {
		++firstCalls;
		EXPECT_EQ(std::string(body.begin(), body.end()), "ab");
	});
	request->SetDataHandler([&](const std::vector<uint8_t>&) { ++secondCalls; });
	EXPECT_EQ(firstCalls, 1);
	EXPECT_EQ(secondCalls, 0);
}

TEST(HttpRequest, HandlerSetBeforeBodyIsCalledOnceWithIt)
{
	auto request = MakeRequest();
	std::vector<std::string> seen;
	request->SetDataHandler([&](const std::vector<uint8_t>& body) { seen.emplace_back(body.begin(), body.end()); });
	request->DeliverBody({'x'});
	EXPECT_EQ(seen, (std::vector<std::string>{"x"}));
}

TEST(HttpRequest, EmptyDataHandlerDiscardsAKeptBody)
{
	auto request = MakeRequest();
	request->DeliverBody({'x'});
	request->SetDataHandler({});
	int calls = 0;
	request->SetDataHandler([&](const std::vector<uint8_t>&) { ++calls; });
	EXPECT_EQ(calls, 0);
}

TEST(HttpRequest, ReleasedRequestKeepsNoHandlerButKeepsItsBody)
{
	auto request = MakeRequest();
	auto held = std::make_shared<int>(0);
	std::weak_ptr<int> watch = held;
	request->SetDataHandler([held](const std::vector<uint8_t>&) {});
	held.reset();
	request->ReleaseDataHandler();
	EXPECT_TRUE(watch.expired());

	auto late = std::make_shared<int>(0);
	watch = late;
	request->SetDataHandler([late](const std::vector<uint8_t>&) {});
	late.reset();
	EXPECT_TRUE(watch.expired());

	auto withBody = MakeRequest();
	withBody->DeliverBody({'k'});
	withBody->ReleaseDataHandler();
	std::string body;
	withBody->SetDataHandler([&](const std::vector<uint8_t>& bytes) { body.assign(bytes.begin(), bytes.end()); });
	EXPECT_EQ(body, "k");
}

TEST(HttpRequest, CancelHandlerRunsOnceAndNotAfterClear)
{
	auto request = MakeRequest();
	int calls = 0;
	request->SetCancelHandler([&] { ++calls; });
	request->RunCancelHandler();
	request->RunCancelHandler();
	EXPECT_EQ(calls, 1);

	request->SetCancelHandler([&] { ++calls; });
	request->ClearCancelHandler();
	request->RunCancelHandler();
	EXPECT_EQ(calls, 1);
}

TEST(HttpResponse, StatusMessagesComeFromTheTable)
{
	EXPECT_EQ(PhraseReader::GetStatusMessage(408), "Request Time-out");
	EXPECT_EQ(PhraseReader::GetStatusMessage(505), "HTTP Version not Supported");
	EXPECT_EQ(PhraseReader::GetStatusMessage(306), "");
	EXPECT_EQ(PhraseReader::GetStatusMessage(999), "");
}

TEST(HttpServer, HandlerRegisteredLastIsAskedFirstAndCanStopTheChain)
{
	net::HttpServerImpl server;
	std::vector<char> asked;
	server.RegisterHandler(Handler([&](auto, auto) {
		asked.push_back('A');
		return true;
	}));
	server.RegisterHandler(Handler([&](auto, auto) {
		asked.push_back('B');
		return false;
	}));

	auto stand = MakeRef<StandInServer>();
	server.AttachToServer(stand);
	auto stream = MakeRef<FakeStream>();
	stand->Connect(stream);
	stream->Receive("GET / HTTP/1.1\r\n\r\n");
	EXPECT_EQ(asked, (std::vector<char>{'B', 'A'}));

	server.RegisterHandler(Handler([&](auto, auto) {
		asked.push_back('C');
		return true;
	}));
	auto second = MakeRef<FakeStream>();
	stand->Connect(second);
	second->Receive("GET / HTTP/1.1\r\n\r\n");
	EXPECT_EQ(asked, (std::vector<char>{'B', 'A', 'C'}));
	stream->Close();
	second->Close();
}
