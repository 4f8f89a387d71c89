// The client against the project's own HTTP server on a loopback port:
// bodies, headers and forms, the error texts, redirects and schemes,
// stalls and limits, cancellation and file downloads.

#include "HttpClient.h"
#include "HttpServer.h"
#include "TcpServerManager.h"
#include "TestSockets.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

using namespace std::chrono_literals;
using Request = fwRefContainer<net::HttpRequest>;
using Response = fwRefContainer<net::HttpResponse>;

namespace
{
using testnet::FreePort;

// Turns a function into a server handler, so the fixture can route requests with a lambda.
class Handler : public net::HttpHandler
{
public:
	using Function = std::function<void(Request, Response)>;
	explicit Handler(Function function) : m_function(std::move(function)) {}
	bool HandleRequest(Request request, Response response) override
	{
		m_function(std::move(request), std::move(response));
		// Every request is reported as handled, even one for /silent that gets no answer.
		return true;
	}

private:
	Function m_function;
};

// What the server saw of one request.
struct Seen
{
	std::string method;
	std::string path;
	// Record lower-cases the names, so tests look up "x-one" however it was sent. Of a repeated
	// header the last value stays.
	std::map<std::string, std::string> headers;
	std::string body;
};

// A vfs device that keeps created files in memory.
class MemoryFiles : public vfs::Device
{
public:
	THandle Create(const std::string& path) override
	{
		std::lock_guard lock(mutex);
		// The one name for which Create fails, used to test a download that cannot make its file.
		if (path == "unwritable")
		{
			return InvalidHandle;
		}
		// Makes an empty entry, so a file that never receives a byte still exists. Contents from
		// an earlier Create of the same path are kept, and writes append to them.
		files[path];
		open[path] = true;
		handles.push_back(path);
		// The handle is the index of the path just added: 0 for the first file, 1 for the second.
		// Entries are never removed, so an index keeps its meaning after Close.
		return handles.size() - 1;
	}
	size_t Write(THandle handle, const void* buffer, size_t length) override
	{
		std::lock_guard lock(mutex);
		files[handles.at(handle)].append(static_cast<const char*>(buffer), length);
		return length;
	}
	bool Close(THandle handle) override
	{
		std::lock_guard lock(mutex);
		open[handles.at(handle)] = false;
		return true;
	}
	// Downloads only create, write and close, so reading, seeking and searching simply report
	// failure.
	THandle Open(const std::string&, bool) override { return InvalidHandle; }
	size_t Read(THandle, void*, size_t) override { return InvalidSize; }
	size_t Seek(THandle, int64_t, int) override { return InvalidSize; }
	THandle FindFirst(const std::string&, vfs::FindData*) override { return InvalidHandle; }
	bool FindNext(THandle, vfs::FindData*) override { return false; }
	void FindClose(THandle) override {}

	// Create runs on the test's thread, Write and Close on the client's loop thread. A test that
	// reads the maps has to hold this as well.
	std::mutex mutex;
	std::map<std::string, std::string> files;
	std::map<std::string, bool> open;
	std::vector<std::string> handles;
};

struct Result
{
	bool ok = false;
	std::string text;
};

// Collects one result callback; waits a bounded time for it.
class Outcome
{
public:
	// The callback keeps a plain pointer to this object, so an Outcome must outlive the last call
	// made to it.
	HttpClient::ResultCallback Callback()
	{
		return [this](bool ok, const char* data, size_t length) {
			std::lock_guard lock(m_mutex);
			m_result = Result{ok, std::string(data, length)};
			m_calls++;
			m_done.notify_all();
		};
	}

	std::optional<Result> Wait(std::chrono::milliseconds limit = 10s)
	{
		std::unique_lock lock(m_mutex);
		// The predicate covers a callback that came before the wait began, as well as spurious
		// wake-ups. An empty result means that no callback came in time, which the cancellation
		// test uses to check for silence.
		if (!m_done.wait_for(lock, limit, [this] { return m_calls > 0; }))
		{
			return std::nullopt;
		}
		return m_result;
	}

	int Calls()
	{
		std::lock_guard lock(m_mutex);
		return m_calls;
	}

private:
	std::mutex m_mutex;
	std::condition_variable m_done;
	Result m_result;
	int m_calls = 0;
};

// Gives each test its own server and client and records what the server received, so a test can
// compare what the caller was told with what was actually sent.
class Client : public testing::Test
{
protected:
	void SetUp() override
	{
		m_manager = MakeRef<net::TcpServerManager>();
		port = FreePort();
		m_tcp = m_manager->CreateServer(*net::PeerAddress::FromString(fmt::format("127.0.0.1:{}", port), 0,
		                                                              net::PeerAddress::LookupType::NumericOnly));
		m_http = MakeRef<net::HttpServerImpl>();
		m_http->AttachToServer(m_tcp);
		m_http->RegisterHandler(MakeRef<Handler>([this](Request request, Response response) { Route(request, response); }));
		// Without this wait the first request could reach the port before the server listens and
		// fail as a connection error.
		ASSERT_TRUE(testnet::WaitForListen(port, 3s));
		client = std::make_unique<HttpClient>(u"Halvard/1", "httpClientTest");
	}

	void TearDown() override
	{
		// The client goes first, while the server it talks to still exists.
		client.reset();
		m_manager.reset();
	}

	std::string Url(std::string_view path) const { return fmt::format("http://127.0.0.1:{}{}", port, path); }

	std::vector<Seen> SeenRequests()
	{
		std::lock_guard lock(m_mutex);
		return m_seen;
	}

	int port = 0;
	std::unique_ptr<HttpClient> client;

private:
	void Route(Request request, Response response)
	{
		// Requests that announce a body are recorded and answered from this handler, once their
		// data is there. One with neither header below is dealt with at once and recorded with an
		// empty body. A DELETE with the body "why" takes the first way, a plain GET the second.
		request->SetDataHandler([this, request, response](const std::vector<uint8_t>& body) {
			// Recording comes before answering, so a test that has its outcome also finds the
			// request in SeenRequests.
			Record(request, std::string(body.begin(), body.end()));
			Answer(request, response);
		});
		const auto& headers = request->GetHeaders();
		if (headers.find(std::string_view("content-length")) == headers.end() &&
		    headers.find(std::string_view("transfer-encoding")) == headers.end())
		{
			Record(request, {});
			Answer(request, response);
		}
	}

	void Record(const Request& request, std::string body)
	{
		Seen seen{request->GetMethod().str(), request->GetPath().str(), {}, std::move(body)};
		for (const auto& [name, value] : request->GetHeaders())
		{
			std::string lower;
			for (char c : name)
			{
				// The cast matters: std::tolower is undefined for a negative char, which a byte
				// above 127 can be.
				lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
			}
			seen.headers[lower] = value.str();
		}
		// The entry is complete by now, so the lock is held only for the push.
		std::lock_guard lock(m_mutex);
		m_seen.push_back(std::move(seen));
	}

	void Answer(const Request& request, const Response& response)
	{
		// The path picks the behaviour under test; a path without a case of its own is answered
		// with "hello " and the path.
		std::string path = request->GetPath().str();
		if (path == "/gone")
		{
			response->SetStatusCode(404);
			response->End("gone");
		}
		else if (path == "/moved")
		{
			response->SetStatusCode(301);
			response->SetHeader("Location", "/target");
			// A body of its own lets a test tell the unfollowed redirect from the "final" of its
			// target.
			response->End("moved here");
		}
		else if (path == "/loop")
		{
			response->SetStatusCode(302);
			// Points back at itself, so only the client's redirect limit ends the chain.
			response->SetHeader("Location", "/loop");
			response->End("");
		}
		else if (path == "/to-file")
		{
			response->SetStatusCode(302);
			// An allowed http request that leads to a scheme the client must refuse.
			response->SetHeader("Location", "file:///etc/hostname");
			response->End("");
		}
		else if (path == "/target")
		{
			HeaderMap headers;
			// Two names that differ only in case, sent in a known order, to check both case-blind
			// lookup and arrival order.
			headers.emplace("X-Case", "upper");
			headers.emplace("x-case", "lower");
			response->WriteHead(200, headers);
			response->Write(std::string("final"));
			response->End();
		}
		else if (path == "/twenty")
		{
			response->SetHeader("Transfer-Encoding", "identity");
			// Twenty bytes, twice the limit of 10 that the body size test sets.
			response->End(std::string(20, 't'));
		}
		else if (path == "/silent")
		{
			// Never answered.
		}
		else
		{
			response->End("hello " + path);
		}
	}

	std::mutex m_mutex;
	std::vector<Seen> m_seen;
	fwRefContainer<net::TcpServerManager> m_manager;
	fwRefContainer<net::TcpServer> m_tcp;
	fwRefContainer<net::HttpServerImpl> m_http;
};
}

TEST_F(Client, GetReturnsTheBodyAndSendsHeadersAndUserAgent)
{
	Outcome outcome;
	HttpRequestOptions options;
	options.requestHeaders = {{"X-One", "1"}, {"X-Two", "two"}};
	// The returned handle is dropped here, as in most of these tests; a submitted transfer does
	// not need it.
	client->DoGetRequest(Url("/hi"), options, outcome.Callback());
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	EXPECT_TRUE(result->ok);
	EXPECT_EQ(result->text, "hello /hi");
	auto seen = SeenRequests();
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0].headers["x-one"], "1");
	EXPECT_EQ(seen[0].headers["x-two"], "two");
	EXPECT_EQ(seen[0].headers["user-agent"], "Halvard/1");
}

TEST_F(Client, HostPortAndPathMakeAPlainHttpUrl)
{
	Outcome outcome;
	client->DoGetRequest(u"127.0.0.1", static_cast<uint16_t>(port), u"/info.json", outcome.Callback());
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	EXPECT_EQ(result->text, "hello /info.json");
}

TEST_F(Client, PostOfFormFieldsIsUrlEncoded)
{
	Outcome outcome;
	client->DoPostRequest(Url("/form"), HttpHeaderList{{"a", "1 2"}, {"b", "x&y"}}, outcome.Callback());
	ASSERT_TRUE(outcome.Wait());
	auto seen = SeenRequests();
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0].method, "POST");
	// The space became + and the ampersand inside the value %26, so the one plain ampersand
	// separates the two fields.
	EXPECT_EQ(seen[0].body, "a=1+2&b=x%26y");
	// The test sets no such header; it is libcurl's default for post fields.
	EXPECT_EQ(seen[0].headers["content-type"], "application/x-www-form-urlencoded");
}

TEST_F(Client, PostBodyWithAZeroByteGoesOutWhole)
{
	Outcome outcome;
	// The length of 5 is needed: made from the literal alone, the string would stop at the zero
	// byte and hold just "ab".
	client->DoPostRequest(Url("/raw"), std::string("ab\0cd", 5), HttpHeaderList{{"Content-Type", "application/octet-stream"}},
	                      outcome.Callback());
	ASSERT_TRUE(outcome.Wait());
	auto seen = SeenRequests();
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0].body, std::string("ab\0cd", 5));
	EXPECT_EQ(seen[0].headers["content-type"], "application/octet-stream");
}

TEST_F(Client, MethodRequestCarriesItsBodyOnlyWhenGiven)
{
	Outcome bare;
	client->DoMethodRequest("DELETE", Url("/thing"), "", HttpRequestOptions{}, bare.Callback());
	ASSERT_TRUE(bare.Wait());
	Outcome withBody;
	client->DoMethodRequest("DELETE", Url("/thing"), "why", HttpRequestOptions{}, withBody.Callback());
	ASSERT_TRUE(withBody.Wait());
	auto seen = SeenRequests();
	// The first request was waited for before the second was made, so their order here is fixed.
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0].method, "DELETE");
	EXPECT_EQ(seen[0].body, "");
	EXPECT_EQ(seen[0].headers.count("content-length"), 0u);
	EXPECT_EQ(seen[1].method, "DELETE");
	EXPECT_EQ(seen[1].body, "why");
}

TEST_F(Client, StatusErrorsGiveTheirTextAndCode)
{
	Outcome plain;
	auto code = std::make_shared<int>(0);
	HttpRequestOptions options;
	options.responseCodeOut = code;
	client->DoGetRequest(Url("/gone"), options, plain.Callback());
	auto result = plain.Wait();
	ASSERT_TRUE(result);
	EXPECT_FALSE(result->ok);
	EXPECT_EQ(result->text, "HTTP 404");
	// RunCompletion stores the code before it calls the handler, so it can be read as soon as Wait
	// has returned.
	EXPECT_EQ(*code, 404);

	Outcome kept;
	options.keepErrorBody = true;
	client->DoGetRequest(Url("/gone"), options, kept.Callback());
	result = kept.Wait();
	ASSERT_TRUE(result);
	// The same answer as above; only keepErrorBody adds the colon and the server's text.
	EXPECT_EQ(result->text, "HTTP 404: gone");
}

TEST_F(Client, ClosedPortIsAConnectionError)
{
	Outcome outcome;
	// Nothing listens on this port, so the connection is refused.
	client->DoGetRequest(fmt::format("http://127.0.0.1:{}/", FreePort()), outcome.Callback());
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	EXPECT_FALSE(result->ok);
	// The front part is libcurl's own message for this attempt and may vary, so only the part the
	// client adds is matched exactly.
	EXPECT_TRUE(std::regex_match(result->text, std::regex(".* - CURL error code 7 \\(Couldn't connect to server\\)")))
	    << result->text;
}

TEST_F(Client, RedirectNotFollowedIsASuccessWithItsBody)
{
	Outcome outcome;
	HttpRequestOptions options;
	options.followRedirects = false;
	client->DoGetRequest(Url("/moved"), options, outcome.Callback());
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	// A 301 is below 400, so RunCompletion treats it as a success.
	EXPECT_TRUE(result->ok);
	EXPECT_EQ(result->text, "moved here");
}

TEST_F(Client, FollowedRedirectKeepsOnlyTheFinalHeadersInArrivalOrder)
{
	Outcome outcome;
	HttpRequestOptions options;
	options.responseHeadersOut = std::make_shared<HttpResponseHeaders>();
	client->DoGetRequest(Url("/moved"), options, outcome.Callback());
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	EXPECT_EQ(result->text, "final");
	auto& headers = *options.responseHeadersOut;
	// Location came with the 301 and was cleared when the status line of the second response
	// arrived.
	EXPECT_EQ(headers.count("location"), 0u);
	// The lookup ignores case, so one name finds both spellings; the values must come in the order
	// the server sent them.
	auto [first, last] = headers.equal_range("X-CASE");
	std::vector<std::string> values;
	for (auto it = first; it != last; ++it)
	{
		values.push_back(it->second);
	}
	EXPECT_EQ(values, (std::vector<std::string>{"upper", "lower"}));
}

TEST_F(Client, ARedirectLoopEndsAfterTenRedirections)
{
	Outcome outcome;
	client->DoGetRequest(Url("/loop"), outcome.Callback());
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	EXPECT_FALSE(result->ok);
	// 47 is libcurl's code for too many redirects.
	EXPECT_NE(result->text.find("CURL error code 47"), std::string::npos) << result->text;
	// The request and its ten redirections.
	EXPECT_EQ(SeenRequests().size(), 1u + HttpClient::kMaxRedirects);
}

TEST(ConnectionHost, IsTheHostNameAndPortTheClientCountsConnectionsBy)
{
	// The expected results are in lower case and leave out user name, password, path, query and
	// fragment. A missing port is filled in from the scheme, 80 or 443, an IPv6 address keeps its
	// brackets, and text that is no URL gives an empty string.
	const std::pair<const char*, const char*> cases[] = {
		{"http://Example.COM/x", "example.com:80"},
		{"https://example.com/x", "example.com:443"},
		{"http://user:pw@127.0.0.1:8080/a?b#c", "127.0.0.1:8080"},
		{"HTTP://[::1]:81/", "[::1]:81"},
		{"not a url", ""},
		{"", ""},
	};
	for (const auto& [url, host] : cases)
	{
		EXPECT_EQ(HttpClient::ConnectionHost(url), host) << url;
	}
}

TEST_F(Client, OnlyHttpAndHttpsAreSpokenAlsoOnRedirects)
{
	// The second URL shows that the case of the scheme makes no difference. The last one is
	// accepted and answered by the server, so the refusal has to come from the redirect rule.
	for (std::string url : {std::string("file:///etc/hostname"), std::string("FILE:///etc/hostname"),
	                        std::string("ftp://127.0.0.1/x"), Url("/to-file")})
	{
		Outcome outcome;
		client->DoGetRequest(url, outcome.Callback());
		auto result = outcome.Wait();
		ASSERT_TRUE(result) << url;
		EXPECT_FALSE(result->ok) << url;
		EXPECT_NE(result->text.find("CURL error code 1 (Unsupported protocol)"), std::string::npos)
		    << url << ": " << result->text;
	}
	Outcome inPath;
	client->DoGetRequest(Url("/path/file://x"), inPath.Callback());
	auto result = inPath.Wait();
	ASSERT_TRUE(result);
	EXPECT_TRUE(result->ok);
}

TEST_F(Client, StallTimeoutStopsATransferThatHearsNothing)
{
	Outcome outcome;
	HttpRequestOptions options;
	options.stallTimeout = 1000ms;
	auto start = std::chrono::steady_clock::now();
	client->DoGetRequest(Url("/silent"), options, outcome.Callback());
	auto result = outcome.Wait();
	auto elapsed = std::chrono::steady_clock::now() - start;
	ASSERT_TRUE(result);
	EXPECT_FALSE(result->ok);
	// 42 is the code for a transfer stopped by a callback: OnTransferProgress returned 1.
	EXPECT_NE(result->text.find("CURL error code 42"), std::string::npos) << result->text;
	EXPECT_GE(elapsed, 1000ms);
	// The limit is checked by a timer and not at the exact moment, so some delay is allowed, yet
	// far less than the 10 seconds Wait would take.
	EXPECT_LT(elapsed, 3000ms);
}

TEST_F(Client, TimeoutStopsATransferThatHasNotEndedInTime)
{
	Outcome outcome;
	HttpRequestOptions options;
	options.timeout = 300ms;
	auto start = std::chrono::steady_clock::now();
	client->DoGetRequest(Url("/silent"), options, outcome.Callback());
	auto result = outcome.Wait();
	auto elapsed = std::chrono::steady_clock::now() - start;
	ASSERT_TRUE(result);
	EXPECT_FALSE(result->ok);
	// 28 is libcurl's timeout code. It comes from CURLOPT_TIMEOUT_MS, not from the progress
	// callback that ends a stalled transfer.
	EXPECT_NE(result->text.find("CURL error code 28"), std::string::npos) << result->text;
	EXPECT_GE(elapsed, 300ms);
}

TEST_F(Client, HeadRequestEndsWithoutWaitingForABody)
{
	Outcome outcome;
	HttpRequestOptions options;
	// Should libcurl wait for a body after all, this ends the transfer with a timeout error before
	// Wait gives up, so the failure shows its cause.
	options.timeout = 5000ms;
	client->DoMethodRequest("head", Url("/thing"), "", options, outcome.Callback());
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	EXPECT_TRUE(result->ok) << result->text;
	EXPECT_EQ(result->text, "");
	auto seen = SeenRequests();
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0].method, "head");
}

TEST_F(Client, BodyAboveTheLimitFailsWithTheFileSizeError)
{
	Outcome outcome;
	HttpRequestOptions options;
	options.maxBodySize = 10;
	client->DoGetRequest(Url("/twenty"), options, outcome.Callback());
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	EXPECT_FALSE(result->ok);
	// 63 is libcurl's code for exceeding the maximum file size.
	EXPECT_NE(result->text.find("CURL error code 63"), std::string::npos) << result->text;
}

TEST_F(Client, BodyChunksAndRawBody)
{
	Outcome outcome;
	std::string chunks;
	HttpRequestOptions options;
	options.keepRawBody = true;
	// Runs on the loop thread. The test reads chunks only after Wait, whose mutex makes the
	// appended text visible to it.
	options.onBodyChunk = [&](const std::string& piece) {
		chunks += piece;
		return true;
	};
	auto handle = client->DoGetRequest(Url("/chunky"), options, outcome.Callback());
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	EXPECT_TRUE(result->ok);
	// The chunk callback takes the place of the sink that fills the body, so the completion has no
	// text. The raw copy is made before the sink and is not affected.
	EXPECT_EQ(result->text, "");
	EXPECT_EQ(chunks, "hello /chunky");
	EXPECT_EQ(handle->ReadRawBody(), "hello /chunky");
	// The easy handle goes right after the completion has run.
	for (int i = 0; i < 200 && !handle->IsFinished(); ++i)
	{
		// Polls for at most 200 times 5 ms, one second in all.
		std::this_thread::sleep_for(5ms);
	}
	EXPECT_TRUE(handle->IsFinished());
}

TEST_F(Client, CancelledTransferNeverCompletes)
{
	Outcome outcome;
	auto handle = client->DoGetRequest(Url("/silent"), outcome.Callback());
	// Gives the transfer time to start, so the cancel meets a running one and not one still
	// queued.
	std::this_thread::sleep_for(100ms);
	handle->Cancel();
	for (int i = 0; i < 200 && !handle->IsFinished(); ++i)
	{
		std::this_thread::sleep_for(5ms);
	}
	EXPECT_TRUE(handle->IsFinished());
	// Finished must not mean completed: no callback may come, even a little later.
	EXPECT_FALSE(outcome.Wait(300ms));
	// A second cancel finds the phase Finished and must change nothing.
	handle->Cancel();
}

TEST_F(Client, CancelBeforeSubmitIsSafeAndNothingIsSent)
{
	bool called = false;
	auto handle = client->Get(Url("/never"), HttpRequestOptions{});
	handle->SetCompletionHandler([&](bool, std::string_view) { called = true; });
	handle->Cancel();
	// No polling is needed: before Submit, Cancel discards the transfer on this thread.
	EXPECT_TRUE(handle->IsFinished());
	// Submit finds the phase Finished and returns, and the weight change after it must not touch
	// the easy handle that is already gone.
	handle->Submit();
	handle->SetWeight(32);
	// Leaves time for a request sent by mistake to reach the server.
	std::this_thread::sleep_for(200ms);
	EXPECT_FALSE(called);
	EXPECT_TRUE(SeenRequests().empty());
}

TEST_F(Client, DroppedHandleWithoutSubmitSendsNothing)
{
	client->Get(Url("/never"), HttpRequestOptions{}).reset();
	Outcome outcome;
	// A second request serves as a marker: once it is answered, the server's record must hold it
	// alone.
	client->DoGetRequest(Url("/after"), outcome.Callback());
	ASSERT_TRUE(outcome.Wait());
	auto seen = SeenRequests();
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0].path, "/after");
}

TEST_F(Client, SubmittedTransferRunsAfterTheHandleIsDropped)
{
	Outcome outcome;
	// Only the caller's handle goes away; the heap reference keeps the transfer state alive until
	// it ends.
	client->DoGetRequest(Url("/dropped"), outcome.Callback()).reset();
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	EXPECT_EQ(result->text, "hello /dropped");
}

TEST_F(Client, RequestsRightAfterConstructionRunOnANewLoop)
{
	// The new loop may not have finished its set-up when the request is submitted, so the transfer
	// may have to wait in the queue until the set-up drains it.
	HttpClient fresh(u"Other/2", "httpClientFresh");
	Outcome outcome;
	fresh.DoGetRequest(Url("/fresh"), outcome.Callback());
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	EXPECT_EQ(result->text, "hello /fresh");
	EXPECT_EQ(SeenRequests().at(0).headers["user-agent"], "Other/2");
}

TEST_F(Client, PrepareTransferEventSeesEveryUrl)
{
	std::vector<std::string> urls;
	// The event is raised inside DoGetRequest on this thread, so urls needs no lock.
	client->OnPrepareTransfer.Connect([&](CURL*, const std::string& url) {
		urls.push_back(url);
		return true;
	});
	Outcome outcome;
	client->DoGetRequest(Url("/seen"), outcome.Callback());
	ASSERT_TRUE(outcome.Wait());
	EXPECT_EQ(urls, (std::vector<std::string>{Url("/seen")}));
}

TEST_F(Client, FileDownloadWritesEveryByteAndClosesTheFile)
{
	auto files = MakeRef<MemoryFiles>();
	Outcome ok;
	client->DoFileGetRequest(Url("/file"), files, "good.txt", ok.Callback());
	auto result = ok.Wait();
	ASSERT_TRUE(result);
	EXPECT_TRUE(result->ok);
	EXPECT_EQ(result->text, "");

	Outcome missing;
	client->DoFileGetRequest(Url("/gone"), files, "gone.txt", missing.Callback());
	result = missing.Wait();
	ASSERT_TRUE(result);
	EXPECT_FALSE(result->ok);
	EXPECT_EQ(result->text, "HTTP 404");

	std::lock_guard lock(files->mutex);
	EXPECT_EQ(files->files["good.txt"], "hello /file");
	// The sink does not look at the status, so the text of the 404 lands in the file although the
	// caller is told of an error.
	EXPECT_EQ(files->files["gone.txt"], "gone");
	// Both files are already closed when the results are in, as the close runs before the
	// callback.
	EXPECT_FALSE(files->open["good.txt"]);
	EXPECT_FALSE(files->open["gone.txt"]);
}

TEST_F(Client, FileDownloadThatCannotCreateItsFileFailsWithoutATransfer)
{
	auto files = MakeRef<MemoryFiles>();
	Outcome outcome;
	client->DoFileGetRequest(Url("/file"), files, "unwritable", outcome.Callback());
	auto result = outcome.Wait();
	ASSERT_TRUE(result);
	EXPECT_FALSE(result->ok);
	EXPECT_EQ(result->text, "Could not create unwritable for the download");
	// The failure is found before anything is sent, so the server sees no request.
	EXPECT_TRUE(SeenRequests().empty());

	Outcome noDevice;
	// The cast picks the void* overload; a bare nullptr would fit the const char* one as well.
	client->DoFileGetRequest(u"127.0.0.1", static_cast<uint16_t>(port), u"/file", static_cast<void*>(nullptr),
	                         "x", noDevice.Callback());
	result = noDevice.Wait();
	ASSERT_TRUE(result);
	EXPECT_FALSE(result->ok);
}

TEST(FormEncoding, EncodesValuesAndKeepsKeys)
{
	EXPECT_EQ(HttpClient::BuildPostString({{"a", "1 2"}, {"b", "x&y"}}), "a=1+2&b=x%26y");
	EXPECT_EQ(HttpClient::BuildPostString({}), "");
	EXPECT_EQ(HttpClient::BuildPostString({{"k", ""}}), "k=");
	// The two bytes of a UTF-8 letter are encoded one by one with lower-case hex digits, the line
	// feed becomes %0a, and ~ - . _ stay as they are.
	EXPECT_EQ(HttpClient::BuildPostString({{"v", "\xc3\xa9~-._\n"}}), "v=%c3%a9~-._%0a");
	// The key keeps its space while the slash in the value is encoded, so a caller must pass keys
	// that are fit to send.
	EXPECT_EQ(HttpClient::BuildPostString({{"a b", "/"}}), "a b=%2f");
}
