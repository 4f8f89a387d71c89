// The reverse relay against a fake relay on loopback: login, worker
// requests, paired clients reaching the server's connection callback, and
// the framing's edge cases.

#include "ReverseTcpServer.h"

#include "ServerFixture.h"
#include "TestSockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
// A socket on the relay's side of one connection.
class RelaySide
{
public:
	explicit RelaySide(int fd) : m_fd(fd) {}
	RelaySide(RelaySide&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_pending(std::move(other.m_pending)) {}
	~RelaySide()
	{
		if (m_fd >= 0)
		{
			close(m_fd);
		}
	}

	void SendRaw(const std::string& bytes) { ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

	void SendFrame(const nlohmann::json& message)
	{
		auto frame = net::EncodeMessage(message);
		SendRaw(std::string(frame.begin(), frame.end()));
	}

	// The next frame's JSON, or nothing within the time limit.
	std::optional<nlohmann::json> ReadFrame(std::chrono::milliseconds limit = 5s)
	{
		if (!Fill(4, limit))
		{
			return std::nullopt;
		}
		uint32_t length = uint8_t(m_pending[0]) | (uint8_t(m_pending[1]) << 8) | (uint8_t(m_pending[2]) << 16) |
		                  (uint32_t(uint8_t(m_pending[3])) << 24);
		if (!Fill(4 + length, limit))
		{
			return std::nullopt;
		}
		auto text = m_pending.substr(4, length);
		m_pending.erase(0, 4 + length);
		return nlohmann::json::parse(text);
	}

	std::string ReadBytes(size_t count, std::chrono::milliseconds limit = 5s)
	{
		Fill(count, limit);
		auto text = m_pending.substr(0, count);
		m_pending.erase(0, text.size());
		return text;
	}

	bool Closed(std::chrono::milliseconds limit = 5s)
	{
		char byte;
		auto end = std::chrono::steady_clock::now() + limit;
		while (std::chrono::steady_clock::now() < end)
		{
			pollfd p{m_fd, POLLIN, 0};
			if (poll(&p, 1, 50) == 1)
			{
				return recv(m_fd, &byte, 1, 0) <= 0;
			}
		}
		return false;
	}

private:
	bool Fill(size_t size, std::chrono::milliseconds limit)
	{
		auto end = std::chrono::steady_clock::now() + limit;
		while (m_pending.size() < size)
		{
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
			pollfd p{m_fd, POLLIN, 0};
			if (left.count() <= 0 || poll(&p, 1, int(left.count())) != 1)
			{
				return false;
			}
			char buffer[4096];
			ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
			if (n <= 0)
			{
				return false;
			}
			m_pending.append(buffer, size_t(n));
		}
		return true;
	}

	int m_fd;
	std::string m_pending;
};

class FakeRelay
{
public:
	FakeRelay()
	{
		m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		int one = 1;
		setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
		listen(m_fd, 32);
		socklen_t length = sizeof(address);
		getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
		m_port = ntohs(address.sin_port);
	}
	~FakeRelay() { close(m_fd); }

	std::string Endpoint() const { return "127.0.0.1:" + std::to_string(m_port); }

	std::optional<RelaySide> Accept(std::chrono::milliseconds limit = 5s)
	{
		pollfd p{m_fd, POLLIN, 0};
		if (poll(&p, 1, int(limit.count())) != 1)
		{
			return std::nullopt;
		}
		return RelaySide(accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
	}

private:
	int m_fd;
	int m_port;
};

// What the server's connection callback saw; the streams echo with a prefix.
struct Accepted
{
	std::mutex mutex;
	std::vector<fwRefContainer<net::TcpServerStream>> streams;
	std::vector<std::string> peers;
	std::atomic<int> closes{0};
};

// The loop thread may still report closes after a test body ends, so what
// the callbacks touch is shared with them.
fwRefContainer<net::ReverseTcpServer> StartServer(FakeRelay& relay, const std::shared_ptr<Accepted>& shared)
{
	fwRefContainer<net::ReverseTcpServer> server(new net::ReverseTcpServer());
	server->SetConnectionCallback([shared](fwRefContainer<net::TcpServerStream> stream) {
		Accepted& accepted = *shared;
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([raw](const std::vector<uint8_t>& bytes) {
			std::string reply = "echo:" + std::string(bytes.begin(), bytes.end());
			raw->Write(reply);
		});
		stream->SetCloseCallback([shared] { ++shared->closes; });
		std::lock_guard lock(accepted.mutex);
		accepted.peers.push_back(stream->GetPeerAddress().ToString());
		accepted.streams.push_back(stream);
	});
	server->Listen(relay.Endpoint(), "secret-login-token");
	return server;
}

// Logs in and returns the control connection.
RelaySide LogIn(FakeRelay& relay, const nlohmann::json& success = {"loginSuccess", {{"token", "worker-token"}}})
{
	auto control = relay.Accept();
	EXPECT_TRUE(control);
	auto login = control->ReadFrame();
	EXPECT_EQ(login, (nlohmann::json{"login", {{"token", "secret-login-token"}}}));
	control->SendFrame(success);
	return std::move(*control);
}

size_t AcceptedCount(Accepted& accepted)
{
	std::lock_guard lock(accepted.mutex);
	return accepted.streams.size();
}
}

TEST(ReverseRelay, PairedClientReachesTheConnectionCallbackWithTheAnnouncedAddress)
{
	FakeRelay relay;
	auto shared = std::make_shared<Accepted>();
	Accepted& accepted = *shared;
	auto server = StartServer(relay, shared);
	auto control = LogIn(relay);

	control.SendFrame({"newWorkerReq"});
	auto worker = relay.Accept();
	ASSERT_TRUE(worker);
	EXPECT_EQ(worker->ReadFrame(), (nlohmann::json{"newWorker", {{"token", "worker-token"}}}));

	// The client's first bytes ride in the same chunk as "startWorker".
	auto frame = net::EncodeMessage({"startWorker", {{"address", "192.0.2.7:5555"}}});
	worker->SendRaw(std::string(frame.begin(), frame.end()) + "hello");
	EXPECT_EQ(worker->ReadBytes(10), "echo:hello");
	worker->SendRaw("again");
	EXPECT_EQ(worker->ReadBytes(10), "echo:again");

	ASSERT_EQ(AcceptedCount(accepted), 1u);
	{
		std::lock_guard lock(accepted.mutex);
		EXPECT_EQ(accepted.peers[0], "192.0.2.7:5555");
	}

	// The relay closing the worker closes the stream once; later writes are
	// dropped and reported as failed.
	{
		auto closing = std::move(*worker);
	}
	ASSERT_TRUE(testnet::WaitUntil([&] { return accepted.closes == 1; }));
	std::atomic<int> result{-1};
	accepted.streams[0]->Write(std::string("late"), [&](bool ok) { result = ok ? 1 : 0; });
	ASSERT_TRUE(testnet::WaitUntil([&] { return result != -1; }));
	EXPECT_EQ(result, 0);
}

TEST(ReverseRelay, StartWorkerAddressForms)
{
	struct Case
	{
		nlohmann::json payload;
		std::string peer;
	};
	const std::vector<Case> cases = {
		{nlohmann::json::object(), "127.0.0.1:65535"},
		{{{"address", "192.0.2.7"}}, "192.0.2.7:30120"},
		{{{"address", "relay.example"}}, net::PeerAddress().ToString()},
	};

	FakeRelay relay;
	auto shared = std::make_shared<Accepted>();
	Accepted& accepted = *shared;
	auto server = StartServer(relay, shared);
	auto control = LogIn(relay);
	std::vector<RelaySide> workers;
	for (const auto& c : cases)
	{
		control.SendFrame({"newWorkerReq", nullptr});
		auto worker = relay.Accept();
		ASSERT_TRUE(worker);
		worker->ReadFrame();
		worker->SendFrame({"startWorker", c.payload});
		// Nothing followed the frame: the stream's reader gets one empty chunk.
		EXPECT_EQ(worker->ReadBytes(5), "echo:");
		workers.push_back(std::move(*worker));
	}
	std::lock_guard lock(accepted.mutex);
	ASSERT_EQ(accepted.peers.size(), cases.size());
	for (size_t i = 0; i < cases.size(); ++i)
	{
		EXPECT_EQ(accepted.peers[i], cases[i].peer) << cases[i].payload.dump();
	}
}

TEST(ReverseRelay, AtMostElevenWorkersWaitForStart)
{
	FakeRelay relay;
	auto shared = std::make_shared<Accepted>();
	Accepted& accepted = *shared;
	auto server = StartServer(relay, shared);
	// Before a worker token arrives the worker announces the empty token.
	auto control = relay.Accept();
	ASSERT_TRUE(control);
	control->ReadFrame();

	std::vector<RelaySide> workers;
	for (int i = 0; i < 12; ++i)
	{
		control->SendFrame({"newWorkerReq"});
	}
	for (int i = 0; i < 11; ++i)
	{
		auto worker = relay.Accept();
		ASSERT_TRUE(worker) << i;
		EXPECT_EQ(worker->ReadFrame(), (nlohmann::json{"newWorker", {{"token", ""}}}));
		workers.push_back(std::move(*worker));
	}
	EXPECT_FALSE(relay.Accept(500ms)) << "a twelfth waiting worker was opened";

	// Once one starts, the next request opens a worker again.
	workers[0].SendFrame({"startWorker", {{"address", "192.0.2.1:1"}}});
	ASSERT_TRUE(testnet::WaitUntil([&] { return AcceptedCount(accepted) == 1; }));
	control->SendFrame({"newWorkerReq"});
	EXPECT_TRUE(relay.Accept());
}

TEST(ReverseRelay, ReconnectsAfterTheRelayClosesTheControlConnection)
{
	FakeRelay relay;
	auto shared = std::make_shared<Accepted>();
	Accepted& accepted = *shared;
	auto server = StartServer(relay, shared);
	{
		auto first = LogIn(relay);
	}
	auto start = std::chrono::steady_clock::now();
	auto second = relay.Accept(6s);
	ASSERT_TRUE(second);
	EXPECT_GE(std::chrono::steady_clock::now() - start, 2000ms);
	EXPECT_EQ(second->ReadFrame(), (nlohmann::json{"login", {{"token", "secret-login-token"}}}));
}

TEST(ReverseRelay, OversizedFrameClosesTheConnection)
{
	FakeRelay relay;
	auto shared = std::make_shared<Accepted>();
	Accepted& accepted = *shared;
	auto server = StartServer(relay, shared);
	auto control = LogIn(relay);
	control.SendRaw(std::string("\xFF\xFF\xFF\x7F", 4));
	EXPECT_TRUE(control.Closed());
}

TEST(RelayFraming, PrefixIsLittleEndianLength)
{
	auto frame = net::EncodeMessage({"loginSuccess", {{"token", "abc"}}});
	std::string text(frame.begin() + 4, frame.end());
	EXPECT_EQ(text, R"(["loginSuccess",{"token":"abc"}])");
	ASSERT_EQ(text.size(), 32u);
	EXPECT_EQ(frame[0], 32);
	EXPECT_EQ(frame[1], 0);
	EXPECT_EQ(frame[2], 0);
	EXPECT_EQ(frame[3], 0);
	auto twentySix = net::EncodeMessage({"abcdefghijklmnopqrstuv"});
	EXPECT_EQ(twentySix.size() - 4, 26u);
	EXPECT_EQ(twentySix[0], 0x1A);
}

TEST(RelayFraming, SplitPrefixSeveralFramesAndMalformedFrames)
{
	net::MessageHandler handler;
	std::vector<std::string> seen;
	handler.OnMessage.Connect([&](const nlohmann::json& message) {
		seen.push_back(message.dump());
		return true;
	});

	auto a = net::EncodeMessage({"a"});
	std::string bad = std::string("\x05\x00\x00\x00", 4) + "{oops";
	auto b = net::EncodeMessage({"b"});

	// The prefix of the first frame in two chunks, its text in a third.
	handler.HandleData(a.data(), 2);
	handler.HandleData(a.data() + 2, 2);
	EXPECT_TRUE(seen.empty());
	handler.HandleData(a.data() + 4, a.size() - 4);
	ASSERT_EQ(seen.size(), 1u);

	// A malformed frame between two valid ones, all in one chunk.
	std::string chunk = std::string(a.begin(), a.end()) + bad + std::string(b.begin(), b.end());
	EXPECT_EQ(handler.HandleData(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()),
	          net::MessageHandler::Result::Continue);
	EXPECT_EQ(seen, (std::vector<std::string>{R"(["a"])", R"(["a"])", R"(["b"])"}));
}

TEST(RelayFraming, StopLeavesTheRestBuffered)
{
	net::MessageHandler handler;
	handler.OnMessage.Connect([](const nlohmann::json&) { return false; });
	auto frame = net::EncodeMessage({"startWorker"});
	std::string chunk = std::string(frame.begin(), frame.end()) + "client bytes";
	EXPECT_EQ(handler.HandleData(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()),
	          net::MessageHandler::Result::Stopped);
	auto rest = handler.TakeRemaining();
	EXPECT_EQ(std::string(rest.begin(), rest.end()), "client bytes");
}

TEST(RelayFraming, AnnouncementPastTheCapIsRefused)
{
	net::MessageHandler handler;
	uint32_t length = net::MessageHandler::kMaxFrameLength + 1;
	uint8_t prefix[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
	EXPECT_EQ(handler.HandleData(prefix, 4), net::MessageHandler::Result::FrameTooLarge);
}
