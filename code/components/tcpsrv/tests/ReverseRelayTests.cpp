// The reverse relay against a fake relay on loopback: login, worker
// requests, paired clients reaching the server's connection callback, and
// the framing's edge cases.

#include "ReverseTcpServer.h"

#include "FakeRelay.h"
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
using testrelay::FakeRelay;
using testrelay::RelaySide;

namespace
{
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
