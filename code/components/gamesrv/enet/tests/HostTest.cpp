#include "EnetTestSupport.h"

#include "Internal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace ky::enet::test
{
namespace
{
// Gates and intercepts are plain functions: their state lives here, used
// on svNetwork only.
bool g_gateAnswer = true;
uint32_t g_gateData = 0;
std::atomic<int> g_intercepted{0};
std::chrono::microseconds g_interceptCost{0};

bool Gate(ENetHost*, const ENetAddress&, uint32_t data)
{
	g_gateData = data;
	return g_gateAnswer;
}

int CountAndConsume(ENetHost*, ENetEvent*)
{
	++g_intercepted;
	if (g_interceptCost.count() > 0)
	{
		std::this_thread::sleep_for(g_interceptCost);
	}
	return 1;
}

// Sends `count` datagrams in bursts of 100, each burst queued on the host's
// socket before the next, so the kernel never drops any.
void QueueDatagrams(TestHost& host, size_t count, const std::vector<uint8_t>& datagram)
{
	RawSocket peer(AF_INET6);
	for (size_t sent = 0; sent < count;)
	{
		for (size_t i = 0; i < 100 && sent < count; ++i, ++sent)
		{
			peer.SendTo("::1", host.Port(), datagram);
		}
		auto deadline = std::chrono::steady_clock::now() + 3s;
		while (OnNetwork([&] { return enet_socket_queued(host.Get()->socket); }) < sent &&
		       std::chrono::steady_clock::now() < deadline)
		{
			std::this_thread::sleep_for(1ms);
		}
	}
}

// One service; the datagrams it took and those still queued.
std::pair<int, size_t> ServiceOnce(TestHost& host)
{
	return OnNetwork([&] {
		g_intercepted = 0;
		enet_host_service(host.Get(), nullptr, 0);
		return std::pair{g_intercepted.load(), enet_socket_queued(host.Get()->socket)};
	});
}

// The host's CONNECT of `client`, once it has connected with `data`.
std::optional<ENetEvent> Connected(TestHost& host, RawClient& client, uint32_t data)
{
	if (!client.Connect(data))
	{
		return std::nullopt;
	}
	return host.WaitFor(ENET_EVENT_TYPE_CONNECT);
}

// The host's CONNECT of the stock peer, once it has connected with `data`.
std::optional<ENetEvent> Connected(TestHost& host, StockPeer& peer, uint32_t data)
{
	if (peer.Ask("connect 127.0.0.1 " + std::to_string(host.Port()) + " " + std::to_string(data) + " 3000") !=
	    "connected")
	{
		return std::nullopt;
	}
	return host.WaitFor(ENET_EVENT_TYPE_CONNECT);
}

size_t PeersInUse(ENetHost* host)
{
	size_t count = 0;
	for (ENetListNode* node = ListBegin(host->activePeers); node != ListEnd(host->activePeers); node = node->next)
	{
		++count;
	}
	return count;
}
}

TEST(EnetPeerTiming, RoundTripTimeUpdates)
{
	struct Case
	{
		bool heardBefore;
		uint32_t rtt, rttRemainder, variance, varianceRemainder, sample;
		uint32_t expectRtt, expectRttRemainder, expectVariance, expectVarianceRemainder;
	};
	const Case cases[] = {
		// First sample: taken as it is, variance half of it.
		{false, 500, 0, 0, 0, 40, 40, 0, 20, 0},
		{false, 500, 0, 0, 0, 1, 1, 0, 1, 0},
		// r=100, v=10, s=180: v' = (80*256 + 30*256)/4 = 27.5 ms, r' = 110 ms.
		{true, 100, 0, 10, 0, 180, 110, 0, 27, 128},
		// A sample just below keeps the fraction: r' = (7*256*100 + 256*99)/8.
		{true, 100, 0, 0, 0, 99, 99, 224, 0, 64},
		// Remainders take part: r = 10.5 ms, s = 10 ms.
		{true, 10, 128, 0, 0, 10, 10, 112, 0, 32},
	};
	for (const Case& c : cases)
	{
		ENetHost host{};
		host.serviceTime = 5000;
		ENetPeer peer{};
		peer.host = &host;
		peer.lastReceiveTime = c.heardBefore ? 4000 : 0;
		peer.roundTripTime = c.rtt;
		peer.roundTripTimeRemainder = static_cast<uint8_t>(c.rttRemainder);
		peer.roundTripTimeVariance = c.variance;
		peer.roundTripTimeVarianceRemainder = static_cast<uint8_t>(c.varianceRemainder);
		peer.lowestRoundTripTime = c.rtt;
		peer.packetThrottle = 16;
		peer.packetThrottleLimit = 32;
		peer.packetThrottleInterval = 5000;
		peer.packetThrottleEpoch = 4999;
		enet_peer_update_round_trip_time(&peer, c.sample);
		EXPECT_EQ(peer.roundTripTime, c.expectRtt) << c.sample;
		EXPECT_EQ(peer.roundTripTimeRemainder, c.expectRttRemainder) << c.sample;
		EXPECT_EQ(peer.roundTripTimeVariance, c.expectVariance) << c.sample;
		EXPECT_EQ(peer.roundTripTimeVarianceRemainder, c.expectVarianceRemainder) << c.sample;
	}
}

TEST(EnetPeerTiming, ThrottleFollowsTheReference)
{
	struct Case
	{
		uint32_t referenceRtt, referenceVariance, sample, expectThrottle;
	};
	// Throttle 16 of 32, acceleration 2, deceleration 3.
	const Case cases[] = {
		{10, 10, 500, 32},  // reference within its variance: to the limit
		{100, 10, 100, 18}, // at or below the reference: up
		{100, 10, 119, 16}, // within twice the variance: unchanged
		{100, 10, 120, 13}, // beyond: down
	};
	for (const Case& c : cases)
	{
		ENetHost host{};
		host.serviceTime = 5000;
		ENetPeer peer{};
		peer.host = &host;
		peer.lastReceiveTime = 1;
		peer.roundTripTime = 100;
		peer.lastRoundTripTime = c.referenceRtt;
		peer.lastRoundTripTimeVariance = c.referenceVariance;
		peer.packetThrottle = 16;
		peer.packetThrottleLimit = 32;
		peer.packetThrottleAcceleration = 2;
		peer.packetThrottleDeceleration = 3;
		peer.packetThrottleInterval = 5000;
		peer.packetThrottleEpoch = 4999;
		enet_peer_update_round_trip_time(&peer, c.sample);
		EXPECT_EQ(peer.packetThrottle, c.expectThrottle) << c.sample;
	}
}

TEST(EnetPeerTiming, RetransmissionTimeoutHasAFloor)
{
	struct Case
	{
		uint32_t rtt, variance, expected;
	};
	for (Case c : {Case{1, 0, 35}, Case{20, 3, 35}, Case{20, 4, 36}, Case{100, 10, 140}})
	{
		ENetPeer peer{};
		peer.roundTripTime = c.rtt;
		peer.roundTripTimeVariance = c.variance;
		EXPECT_EQ(enet_peer_retransmission_timeout(&peer), c.expected) << c.rtt << "/" << c.variance;
	}
}

TEST(EnetHost, RefusesMoreThan4095Peers)
{
	EXPECT_EQ(OnNetwork([] { return enet_host_create(nullptr, 4096, 2, 0, 0); }), nullptr);
}

TEST(EnetHost, PortAnotherHostHoldsIsRefusedAndTheBindsErrorIsHandedBack)
{
	TestHost first("::1", 4, TestHost::Service::ByTest);
	ENetAddress taken = ParseAddress("::1", first.Port());
	int bindError = 1;
	EXPECT_EQ(OnNetwork([&] { return enet_host_create(&taken, 4, 2, 0, 0, &bindError); }), nullptr);
	EXPECT_EQ(bindError, -EADDRINUSE);

	// A refusal that is not the bind's leaves no error behind.
	bindError = 1;
	EXPECT_EQ(OnNetwork([&] { return enet_host_create(nullptr, 4096, 2, 0, 0, &bindError); }), nullptr);
	EXPECT_EQ(bindError, 0);
}

TEST(EnetHost, GateRefusalUsesNoSlotAndSendsNothing)
{
	TestHost host;
	OnNetwork([&] {
		host.Get()->connectGate = &Gate;
		g_gateAnswer = false;
	});
	RawClient client(AF_INET, "127.0.0.1", host.Port());
	client.Send(client.ConnectDatagram(0xC0FFEE));
	EXPECT_FALSE(client.Socket().Receive(250ms));
	OnNetwork([&] {
		EXPECT_EQ(g_gateData, 0xC0FFEEu);
		EXPECT_EQ(host.Get()->freeSlotCount, host.Get()->peerCount);
		EXPECT_EQ(PeersInUse(host.Get()), 0u);
	});
}

TEST(EnetHost, Ipv4PeerIsHeldMappedAndItsDataArrives)
{
	TestHost host;
	RawClient client(AF_INET, "127.0.0.1", host.Port());
	auto connect = Connected(host, client, 77);
	ASSERT_TRUE(connect);
	EXPECT_EQ(connect->data, 77u);
	const uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
	EXPECT_EQ(std::memcmp(connect->peer->address.host, mapped, 16), 0);
	EXPECT_EQ(connect->peer->address.port, client.Socket().Port());

	client.Send(client.UnreliableDatagram({'h', 'i'}));
	auto receive = host.WaitFor(ENET_EVENT_TYPE_RECEIVE);
	ASSERT_TRUE(receive);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(receive->packet->data), receive->packet->dataLength), "hi");
	OnNetwork([&] { enet_packet_destroy(receive->packet); });
}

TEST(EnetHost, CommandsLeaveInTheOrderTheyWereQueued)
{
	TestHost host;
	RawClient client(AF_INET, "127.0.0.1", host.Port());
	auto connect = Connected(host, client, 1);
	ASSERT_TRUE(connect);
	OnNetwork([&] {
		enet_peer_send(connect->peer, 0, enet_packet_create("a", 1, 0));
		enet_peer_send(connect->peer, 0, enet_packet_create("b", 1, ENET_PACKET_FLAG_RELIABLE));
		enet_peer_send(connect->peer, 0, enet_packet_create("c", 1, 0));
		enet_host_flush(host.Get());
		return 0;
	});
	// The datagram that carries them (others, such as acknowledgements, may
	// come first).
	std::vector<std::pair<uint8_t, uint8_t>> sends;
	auto deadline = std::chrono::steady_clock::now() + 3s;
	while (sends.empty() && std::chrono::steady_clock::now() < deadline)
	{
		auto datagram = client.Socket().Receive(500ms);
		for (const DatagramCommand& command : datagram ? CommandsOf(*datagram) : std::vector<DatagramCommand>{})
		{
			if (command.number == ENET_PROTOCOL_COMMAND_SEND_RELIABLE ||
			    command.number == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE)
			{
				sends.emplace_back(command.number, command.firstByte);
			}
		}
	}
	const std::vector<std::pair<uint8_t, uint8_t>> queued = {{ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE, 'a'},
	                                                         {ENET_PROTOCOL_COMMAND_SEND_RELIABLE, 'b'},
	                                                         {ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE, 'c'}};
	EXPECT_EQ(sends, queued);
}

TEST(EnetHost, DatagramFromAnotherPortOfThePeersHostIsIgnored)
{
	TestHost host;
	RawClient client(AF_INET, "127.0.0.1", host.Port());
	auto connect = Connected(host, client, 5);
	ASSERT_TRUE(connect);

	// The same bytes from a second socket of the same host.
	RawSocket intruder(AF_INET);
	intruder.SendTo("127.0.0.1", host.Port(), client.UnreliableDatagram({'x'}));
	EXPECT_FALSE(host.WaitFor(ENET_EVENT_TYPE_RECEIVE, 200ms));
	OnNetwork([&] {
		EXPECT_EQ(connect->peer->address.port, client.Socket().Port());
		EXPECT_EQ(connect->peer->state, ENET_PEER_STATE_CONNECTED);
	});

	client.Send(client.UnreliableDatagram({'y'}));
	auto receive = host.WaitFor(ENET_EVENT_TYPE_RECEIVE);
	ASSERT_TRUE(receive);
	EXPECT_EQ(receive->packet->data[0], 'y');
	OnNetwork([&] { enet_packet_destroy(receive->packet); });
}

TEST(EnetHost, ReceiveTakesAllQueuedWithinTheBudget)
{
	TestHost host("::1", 16, TestHost::Service::ByTest);
	OnNetwork([&] { host.Get()->intercept = &CountAndConsume; });
	QueueDatagrams(host, 1000, {0, 1, 2, 3});
	auto [taken, left] = ServiceOnce(host);
	EXPECT_EQ(taken, 1000);
	EXPECT_EQ(left, 0u);
}

TEST(EnetHost, BatchPastTheBudgetLeavesTheRestForTheNextService)
{
	TestHost host("::1", 16, TestHost::Service::ByTest);
	OnNetwork([&] {
		host.Get()->intercept = &CountAndConsume;
		// 256 datagrams at 50 us each outlast the 10 ms budget.
		g_interceptCost = std::chrono::microseconds(50);
	});
	QueueDatagrams(host, 600, {9});
	auto [taken, left] = ServiceOnce(host);
	EXPECT_EQ(taken, 256);
	EXPECT_EQ(left, 600u - 256u);
	OnNetwork([&] {
		g_intercepted = 0;
		enet_host_service(host.Get(), nullptr, 0);
		g_interceptCost = {};
	});
	EXPECT_EQ(g_intercepted.load(), 256);
}

TEST(EnetHost, FirstRetransmissionOfAFastPeerWaits35Ms)
{
	TestHost host;
	RawClient client(AF_INET, "127.0.0.1", host.Port());
	auto connect = Connected(host, client, 1);
	ASSERT_TRUE(connect);
	uint32_t timeout = OnNetwork([&] {
		ENetPeer* peer = connect->peer;
		peer->roundTripTime = 1;
		peer->roundTripTimeVariance = 0;
		uint8_t byte = 1;
		enet_peer_send(peer, 0, enet_packet_create(&byte, 1, ENET_PACKET_FLAG_RELIABLE));
		enet_host_flush(host.Get());
		auto* sent = enet_outgoing_of(ListBegin(peer->sentReliableCommands));
		return sent->roundTripTimeout;
	});
	EXPECT_EQ(timeout, 35u);
}

TEST(EnetHost, StockPeerExchangesLargeReliableAndUnreliablePackets)
{
	TestHost host;
	StockPeer peer;
	auto connect = Connected(host, peer, 9);
	ASSERT_TRUE(connect);
	EXPECT_EQ(connect->data, 9u);

	// Stock to ours: reassembled from fragments.
	peer.Tell("send 0 reliable 1048576");
	std::optional<ENetEvent> receive;
	for (int i = 0; i < 100 && !receive; ++i)
	{
		peer.Ask("service 20");
		receive = host.WaitFor(ENET_EVENT_TYPE_RECEIVE, 10ms);
	}
	ASSERT_TRUE(receive);
	EXPECT_EQ(receive->packet->dataLength, 1048576u);
	EXPECT_EQ(receive->packet->data[1000], static_cast<uint8_t>((1000 * 7 + 1048576) % 251));

	// Ours to stock: the same bytes, echoed reliably on channel 1.
	OnNetwork([&] {
		ENetPacket* echo = enet_packet_create(receive->packet->data, receive->packet->dataLength,
		                                      ENET_PACKET_FLAG_RELIABLE);
		EXPECT_EQ(enet_peer_send(connect->peer, 1, echo), 0);
		enet_packet_destroy(receive->packet);
	});
	EXPECT_EQ(peer.Ask("recv 5000"), "received 1 1048576 ok");

	// Stock to ours, unreliable: after the large transfers on a busy machine
	// the stock peer's packet throttle may drop an unreliable send, so it is
	// sent, and the peer serviced, until one arrives.
	std::optional<ENetEvent> unreliable;
	for (int i = 0; i < 50 && !unreliable; ++i)
	{
		peer.Tell("send 0 unreliable 300");
		peer.Ask("service 20");
		unreliable = host.WaitFor(ENET_EVENT_TYPE_RECEIVE, 100ms);
	}
	ASSERT_TRUE(unreliable);
	EXPECT_EQ(unreliable->packet->dataLength, 300u);
	EXPECT_EQ(unreliable->channelID, 0);
	OnNetwork([&] { enet_packet_destroy(unreliable->packet); });
}

TEST(EnetHost, ReliableBytesWaitUntilAcknowledgedAndUnreliableOnesNever)
{
	TestHost host;
	StockPeer peer;
	auto connect = Connected(host, peer, 5);
	ASSERT_TRUE(connect);
	ENetPeer* server = connect->peer;
	auto waiting = [&] { return OnNetwork([&] { return server->reliableDataWaiting; }); };

	// The stock peer services only when asked: until then nothing it is
	// sent is acknowledged, whether the host has put it on the wire yet
	// (the small one) or holds it behind the window (most of the large
	// one's fragments). An unreliable packet that fits a datagram never
	// waits; a longer one travels as reliable fragments, as in ENet, and
	// waits as they do.
	const std::vector<uint8_t> zeros(300000);
	OnNetwork([&] {
		enet_peer_send(server, 0, enet_packet_create(zeros.data(), 1000, ENET_PACKET_FLAG_RELIABLE));
		enet_peer_send(server, 1, enet_packet_create(zeros.data(), 300000, ENET_PACKET_FLAG_RELIABLE));
		enet_peer_send(server, 0, enet_packet_create(zeros.data(), 500, 0));
		enet_peer_send(server, 0, enet_packet_create(zeros.data(), 20000, 0));
		enet_host_flush(server->host);
	});
	EXPECT_EQ(waiting(), 321000u);

	// Read, everything is acknowledged, resent fragments included.
	std::vector<std::string> answers;
	for (int i = 0; i < 400 && waiting() != 0; ++i)
	{
		std::string answer = peer.Ask("recv 20");
		if (answer != "nothing")
		{
			answers.push_back(answer);
		}
	}
	EXPECT_EQ(waiting(), 0u);
	EXPECT_NE(std::find_if(answers.begin(), answers.end(),
	                       [](const std::string& answer) { return answer.rfind("received 1 300000 ", 0) == 0; }),
	          answers.end());

	// A disconnect empties the queues and the count with them.
	OnNetwork([&] {
		enet_peer_send(server, 0, enet_packet_create(zeros.data(), 4000, ENET_PACKET_FLAG_RELIABLE));
		EXPECT_EQ(server->reliableDataWaiting, 4000u);
		enet_peer_disconnect(server, 0);
		EXPECT_EQ(server->reliableDataWaiting, 0u);
		enet_peer_reset(server);
	});
}
}
