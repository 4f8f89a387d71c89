// Connections the server closes while the peer may still be sending: the
// peer reads every byte written before the close and then the end, never a
// reset in their place, and the socket is closed at the peer's own end or at
// a bound, also by a peer that never stops sending.

#include "ServerFixture.h"
#include "UvTcpDrain.h"

#include <atomic>
#include <memory>
#include <string>

using namespace std::chrono_literals;
using testnet::Client;
using Outcome = testnet::Client::Outcome;

namespace
{
// Beyond the bounds, what a loaded machine may add before a close is seen.
constexpr auto kSlack = 3s;
constexpr auto kDrainTime = std::chrono::milliseconds(net::kDrainTimeMs);

class Drain : public testnet::ServerTest
{
protected:
	void SetUp() override
	{
		ServerTest::SetUp();
		m_manager->OnConnectionClosed.Connect([this](const net::PeerAddress&) { ++socketsClosed; });
	}

	// Answers a connection's first read and closes it at once: the answer
	// leaves during the close.
	fwRefContainer<net::TcpServer> AnswerAndClose(const std::string& answer, bool nothingMoreToRead = false)
	{
		port = testnet::FreePort();
		auto server = Listen(port);
		server->SetConnectionCallback([answer, nothingMoreToRead](fwRefContainer<net::TcpServerStream> stream) {
			net::TcpServerStream* raw = stream.GetRef();
			auto answered = std::make_shared<bool>(false);
			stream->SetReadCallback([raw, answer, answered, nothingMoreToRead](const std::vector<uint8_t>&) {
				if (!std::exchange(*answered, true))
				{
					raw->Write(answer);
					if (nothingMoreToRead)
					{
						raw->CloseWithNothingMoreToRead();
					}
					else
					{
						raw->Close();
					}
				}
			});
		});
		return server;
	}

	// Sends a request to the AnswerAndClose server, then reads the answer
	// and the end after it.
	void ReadTheAnswerAndTheEnd(Client& client)
	{
		ASSERT_TRUE(client.Connect(port));
		ASSERT_TRUE(client.Send("go"));
		std::string received;
		ASSERT_EQ(client.Receive(received, 6), Outcome::Data);
		EXPECT_EQ(received, "answer");
		EXPECT_EQ(client.WaitForEnd(5s), Outcome::Closed);
	}

	int port = 0;
	// Sockets whose close has completed.
	std::atomic<int> socketsClosed{0};
};

TEST_F(Drain, APeerStillSendingReadsTheWholeAnswerAndThenTheEnd)
{
	struct Case
	{
		const char* name;
		size_t answer;
		size_t pieces;
	};
	// The large answer is more than the kernel holds: it leaves while the
	// peer, which reads only once it has sent everything, is still sending.
	for (auto c : {Case{"small answer, one write", 200, 1}, Case{"small answer, 64 writes", 200, 64},
	               Case{"large answer, one write", 8 << 20, 1}, Case{"large answer, 64 writes", 8 << 20, 64}})
	{
		SCOPED_TRACE(c.name);
		const std::string answer(c.answer, 'a');
		auto server = AnswerAndClose(answer);
		const std::string request(16 << 20, 'r');
		Client client;
		ASSERT_TRUE(client.Connect(port));
		size_t piece = request.size() / c.pieces;
		for (size_t offset = 0; offset < request.size(); offset += piece)
		{
			ASSERT_TRUE(client.Send(request.substr(offset, piece))) << "cut after " << offset;
		}
		std::string received;
		ASSERT_EQ(client.Receive(received, answer.size(), 10s), Outcome::Data);
		EXPECT_EQ(received.size(), answer.size());
		EXPECT_EQ(client.WaitForEnd(5s), Outcome::Closed);
	}
}

TEST_F(Drain, APeerThatStopsSendingWithoutClosingIsClosedOnceQuiet)
{
	auto server = AnswerAndClose("answer");
	Client client;
	ASSERT_NO_FATAL_FAILURE(ReadTheAnswerAndTheEnd(client));
	auto start = std::chrono::steady_clock::now();
	ASSERT_TRUE(testnet::WaitUntil([&] { return socketsClosed.load() == 1; }, kDrainTime + kSlack));
	// Not before the quiet time: a peer may still have been on its way.
	EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(net::kDrainQuietMs) * 8 / 10);
}

TEST_F(Drain, AStreamWithNothingMoreToReadClosesOnceItsOutputHasLeft)
{
	auto server = AnswerAndClose("answer", true);
	Client client;
	auto start = std::chrono::steady_clock::now();
	ASSERT_NO_FATAL_FAILURE(ReadTheAnswerAndTheEnd(client));
	// The client stays silent and open: only the closing socket ends it.
	ASSERT_TRUE(testnet::WaitUntil([&] { return socketsClosed.load() == 1; }));
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(net::kDrainQuietMs));
}

TEST_F(Drain, APeerThatNeverStopsSendingIsCutOffAtTheBound)
{
	// One trickles a byte at a time, which the quiet time never ends, the
	// other sends as fast as it can; both read the answer meanwhile.
	for (bool floods : {false, true})
	{
		SCOPED_TRACE(floods ? "floods" : "trickles");
		auto server = AnswerAndClose("answer");
		Client client;
		ASSERT_TRUE(client.Connect(port));
		auto start = std::chrono::steady_clock::now();
		ASSERT_TRUE(client.Send("go"));
		if (floods)
		{
			auto flood = client.FloodUntilCut(kDrainTime + kSlack);
			EXPECT_TRUE(flood.cut);
			EXPECT_EQ(flood.received, "answer");
			// What was dropped, and what the two kernels held when the cut came.
			EXPECT_LT(flood.sent, net::kDrainBytes + (16 << 20));
		}
		else
		{
			std::string received;
			ASSERT_EQ(client.Receive(received, 6), Outcome::Data);
			EXPECT_EQ(received, "answer");
			EXPECT_TRUE(client.TrickleUntilCut(kDrainTime + kSlack));
			EXPECT_GT(std::chrono::steady_clock::now() - start, kDrainTime * 8 / 10);
		}
		EXPECT_LT(std::chrono::steady_clock::now() - start, kDrainTime + kSlack);
	}
}

TEST_F(Drain, TeardownClosesTheSocketsStillDraining)
{
	auto server = AnswerAndClose("answer");
	Client client;
	ASSERT_NO_FATAL_FAILURE(ReadTheAnswerAndTheEnd(client));
	// Bytes the drain drops: the socket is still open for them.
	ASSERT_TRUE(client.Send(std::string(1 << 20, 'r')));
	EXPECT_EQ(socketsClosed.load(), 0);
	server.reset();
	m_manager.reset();
	// Its close was reported while the manager still existed.
	EXPECT_EQ(socketsClosed.load(), 1);
}
}
