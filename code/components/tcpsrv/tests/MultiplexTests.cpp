#include "MultiplexTcpServer.h"

#include "ServerFixture.h"

#include <atomic>
#include <functional>
#include <future>
#include <mutex>

using namespace std::chrono_literals;
using net::MultiplexPatternMatchResult;
using testnet::Client;
using Outcome = testnet::Client::Outcome;

namespace
{
MultiplexPatternMatchResult StartsWith(const std::vector<uint8_t>& bytes, const std::string& prefix)
{
	size_t n = std::min(bytes.size(), prefix.size());
	if (std::memcmp(bytes.data(), prefix.data(), n) != 0)
	{
		return MultiplexPatternMatchResult::NoMatch;
	}
	return bytes.size() >= prefix.size() ? MultiplexPatternMatchResult::Match : MultiplexPatternMatchResult::NeedMoreData;
}

// Each child answers with its tag and the first read it was given.
void TagConnections(const fwRefContainer<net::TcpServer>& child, const std::string& tag)
{
	child->SetConnectionCallback([tag](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([raw, tag](const std::vector<uint8_t>& bytes) {
			raw->Write(tag + ":" + std::string(bytes.begin(), bytes.end()) + ";");
		});
	});
}

class Multiplex : public testnet::ServerTest
{
protected:
	int Bind()
	{
		int port = testnet::FreePort();
		m_multiplexer = MakeRef<net::MultiplexTcpBindServer>(fwRefContainer<net::TcpServerFactory>(m_manager.GetRef()));
		m_multiplexer->Bind(testnet::Loopback(port));
		return port;
	}

	void TearDown() override
	{
		ServerTest::TearDown();
		m_multiplexer.reset();
	}

	// Sends each piece only once `read(n)` says the server read the first n,
	// so no two pieces reach it in one read.
	std::string Exchange(int port, const std::vector<std::string>& pieces, size_t replyLength,
	                     const std::function<bool(size_t)>& read = [](size_t) { return true; })
	{
		Client client;
		EXPECT_TRUE(client.Connect(port));
		for (size_t i = 0; i < pieces.size(); ++i)
		{
			client.Send(pieces[i]);
			EXPECT_TRUE(testnet::WaitUntil([&] { return read(i + 1); })) << "piece " << i << " was never read";
		}
		std::string reply;
		client.Receive(reply, replyLength, 3s);
		return reply;
	}

	fwRefContainer<net::MultiplexTcpBindServer> m_multiplexer;
};

TEST_F(Multiplex, FirstCreatedChildWinsWhenBothMatch)
{
	int port = Bind();
	TagConnections(m_multiplexer->CreateServer([](const auto& b) { return StartsWith(b, "AB"); }), "first");
	TagConnections(m_multiplexer->CreateServer([](const auto& b) { return StartsWith(b, "A"); }), "second");
	TagConnections(m_multiplexer->CreateServer([](const auto& b) { return StartsWith(b, "X"); }), "third");

	EXPECT_EQ(Exchange(port, {"ABC"}, 10), "first:ABC;");
	EXPECT_EQ(Exchange(port, {"XY"}, 9), "third:XY;");
}

TEST_F(Multiplex, BytesArrivingOneAtATimeAreReplayedAsOneFirstRead)
{
	int port = Bind();
	std::mutex mutex;
	std::vector<size_t> asked;
	TagConnections(m_multiplexer->CreateServer([&](const std::vector<uint8_t>& bytes) {
		std::lock_guard lock(mutex);
		asked.push_back(bytes.size());
		return bytes.size() < 5 ? MultiplexPatternMatchResult::NeedMoreData : MultiplexPatternMatchResult::Match;
	}),
	               "child");

	auto readPieces = [&](size_t pieces) {
		std::lock_guard lock(mutex);
		return asked.size() >= pieces;
	};
	EXPECT_EQ(Exchange(port, {"a", "bc", "de"}, 12, readPieces), "child:abcde;");
	std::lock_guard lock(mutex);
	EXPECT_EQ(asked, (std::vector<size_t>{1, 3, 5}));
}

TEST_F(Multiplex, WaitsWhileAnyChildNeedsMoreAndClosesWhenNoneMatches)
{
	int port = Bind();
	TagConnections(m_multiplexer->CreateServer([](const auto& b) { return StartsWith(b, "Q"); }), "q");
	TagConnections(m_multiplexer->CreateServer([](const auto& b) { return StartsWith(b, "ABCD"); }), "abcd");

	Client client;
	ASSERT_TRUE(client.Connect(port));
	client.Send("AB");
	EXPECT_EQ(client.WaitForEnd(300ms), Outcome::Timeout);
	client.Send("X");
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);
}

TEST_F(Multiplex, WithoutChildrenEveryConnectionClosesAtItsFirstBytes)
{
	int port = Bind();
	Client client;
	ASSERT_TRUE(client.Connect(port));
	EXPECT_EQ(client.WaitForEnd(300ms), Outcome::Timeout);
	client.Send("hi");
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);
}

TEST_F(Multiplex, UndecidedPrefixIsCappedAt16KiB)
{
	int port = Bind();
	TagConnections(m_multiplexer->CreateServer([](const auto&) { return MultiplexPatternMatchResult::NeedMoreData; }),
	               "never");

	Client client;
	ASSERT_TRUE(client.Connect(port));
	client.Send(std::string(net::MultiplexTcpServer::kMaxUndecidedBytes, 'a'));
	EXPECT_EQ(client.WaitForEnd(300ms), Outcome::Timeout);
	client.Send("b");
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);
}

// A whole request in one write, as curl, Python's sendall or a pipelining
// client sends it, reaches the server as a first read far over the bound on
// undecided bytes; its first bytes decide it, so it is handed over whole,
// even while another child still waits for more.
TEST_F(Multiplex, OneWriteFarOverTheUndecidedBoundIsHandedOverWhole)
{
	std::string head = "POST /client HTTP/1.1\r\nHost: x\r\nContent-Length: 102400\r\n\r\n";
	std::string pipelined;
	for (int i = 0; i < 380; ++i)
	{
		pipelined += "GET /info.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
	}
	ASSERT_GT(pipelined.size(), net::MultiplexTcpServer::kMaxUndecidedBytes);

	const std::vector<std::pair<std::string, std::string>> cases = {
	    {"post", head + std::string(102400, 'b')},
	    {"get", pipelined},
	};
	for (const auto& [tag, request] : cases)
	{
		SCOPED_TRACE(tag);
		// A multiplexer per case; the manager keeps the earlier ones bound.
		int port = Bind();
		m_multiplexer->CreateServer([](const auto&) { return MultiplexPatternMatchResult::NeedMoreData; });
		for (const auto& [childTag, prefix] : {std::pair<std::string, std::string>{"post", "POST "}, {"get", "GET "}})
		{
			m_multiplexer->CreateServer([prefix](const auto& b) { return StartsWith(b, prefix); })
			    ->SetConnectionCallback([childTag, size = request.size()](fwRefContainer<net::TcpServerStream> stream) {
				    net::TcpServerStream* raw = stream.GetRef();
				    auto received = std::make_shared<size_t>(0);
				    stream->SetReadCallback([raw, childTag, size, received](const std::vector<uint8_t>& bytes) {
					    *received += bytes.size();
					    if (*received == size)
					    {
						    raw->Write(childTag + ":" + std::to_string(size) + ";");
					    }
				    });
			    });
		}

		Client client;
		ASSERT_TRUE(client.Connect(port));
		ASSERT_TRUE(client.Send(request));
		std::string expected = tag + ":" + std::to_string(request.size()) + ";";
		std::string reply;
		client.Receive(reply, expected.size(), 5s);
		EXPECT_EQ(reply, expected);
	}
}

TEST_F(Multiplex, UndecidedBytesOverTheBoundInOneWriteAreClosed)
{
	int port = Bind();
	TagConnections(m_multiplexer->CreateServer([](const auto&) { return MultiplexPatternMatchResult::NeedMoreData; }),
	               "never");

	Client client;
	ASSERT_TRUE(client.Connect(port));
	client.Send(std::string(net::MultiplexTcpServer::kMaxUndecidedBytes + 1, 'a'));
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);
}

TEST_F(Multiplex, ClosingTheWrapperRunsItsCloseCallbackOnceAndDropsLaterWrites)
{
	int port = Bind();
	auto child = m_multiplexer->CreateServer([](const auto& b) { return StartsWith(b, "HI"); });
	std::promise<fwRefContainer<net::TcpServerStream>> accepted;
	std::atomic<int> closes{0};
	child->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
		stream->SetCloseCallback([&] { ++closes; });
		stream->SetReadCallback([](const std::vector<uint8_t>&) {});
		accepted.set_value(stream);
	});

	Client client;
	ASSERT_TRUE(client.Connect(port));
	client.Send("HI");
	auto future = accepted.get_future();
	ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
	auto stream = future.get();
	EXPECT_EQ(stream->GetPeerAddress().GetHost(), "127.0.0.1");

	stream->Close();
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);
	ASSERT_TRUE(testnet::WaitUntil([&] { return closes.load() >= 1; }));

	// The late write's answer comes through the stream's loop, after any
	// second close callback.
	std::promise<bool> result;
	stream->Write(std::string("late"), [&result](bool ok) { result.set_value(ok); });
	auto written = result.get_future();
	ASSERT_EQ(written.wait_for(2s), std::future_status::ready);
	EXPECT_FALSE(written.get());
	EXPECT_EQ(closes.load(), 1);
	EXPECT_EQ(stream->GetPeerAddress().GetAddressFamily(), AF_UNSPEC);
}

TEST_F(Multiplex, BindingTwiceKeepsTheFirstBinding)
{
	int port = Bind();
	TagConnections(m_multiplexer->CreateServer([](const auto& b) { return StartsWith(b, "Z"); }), "z");
	m_multiplexer->Bind(testnet::Loopback(testnet::FreePort()));
	EXPECT_TRUE(testnet::TraceLog::Get().Contains("MultiplexTcpServer is already bound - not binding to 127.0.0.1:"));
	EXPECT_EQ(Exchange(port, {"Z"}, 4), "z:Z;");
}
}

namespace
{
// Sends one byte of the text every 200 ms until the server closes or the
// text runs out; how long the connection lasted from its first byte.
std::chrono::steady_clock::duration TrickleUntilClosed(int port, const std::string& text, bool& closed)
{
	Client client;
	EXPECT_TRUE(client.Connect(port));
	auto start = std::chrono::steady_clock::now();
	closed = false;
	for (char byte : text)
	{
		client.Send(std::string(1, byte));
		if (client.WaitForEnd(200ms) != Outcome::Timeout)
		{
			closed = true;
			break;
		}
	}
	return std::chrono::steady_clock::now() - start;
}
}

// Every byte keeps the idle timer from firing, so only the head deadline,
// counted from the first byte, ends a peer that never lets the protocol be
// decided.
TEST_F(Multiplex, BytesThatTrickleInUndecidedAreClosedAtTheHeadDeadline)
{
	m_manager->SetTcpHeadTimeoutSeconds(1);
	int port = Bind();
	TagConnections(m_multiplexer->CreateServer([](const auto& b) { return StartsWith(b, std::string(64, 'G')); }),
	               "g");
	bool closed = false;
	auto lasted = TrickleUntilClosed(port, std::string(40, 'G'), closed);
	EXPECT_TRUE(closed);
	EXPECT_GE(lasted, 900ms);
	EXPECT_LT(lasted, 4s);
}

// Once a child has the connection, the multiplexer's deadline is over: what
// the child waits for is its own to bound.
TEST_F(Multiplex, TheHeadDeadlineEndsWhenAChildTakesTheConnection)
{
	m_manager->SetTcpHeadTimeoutSeconds(1);
	int port = Bind();
	TagConnections(m_multiplexer->CreateServer([](const auto& b) { return StartsWith(b, "Q"); }), "q");
	bool closed = false;
	auto lasted = TrickleUntilClosed(port, "Q" + std::string(12, 'x'), closed);
	EXPECT_FALSE(closed);
	EXPECT_GT(lasted, 2s);
}
