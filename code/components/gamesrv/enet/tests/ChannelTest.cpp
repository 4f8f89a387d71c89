// The game channel in process: a game server on a bare instance with its
// ENet backend, a client registered with its token, and stock and raw peers
// on loopback.

#include "EnetTestSupport.h"

#include "BareInstance.h"
#include "clients/ClientRegistry.h"
#include "core/GameServer.h"
#include "core/GameServerComms.h"
#include "messages/HandlerMapComponent.h"
#include "NameHash.h"
#include "core/ServerPerfComponent.h"

#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace ky::enet::test
{
namespace
{
uint16_t FreeUdpPort()
{
	RawSocket probe(AF_INET);
	return probe.Port();
}

// The stock peer's packets start with the bytes of its pattern: their first
// four bytes, little-endian, are the type it sends for a packet of `size`.
uint32_t PatternType(size_t size)
{
	uint32_t type = 0;
	for (size_t i = 0; i < 4; ++i)
	{
		type |= static_cast<uint32_t>((i * 7 + size) % 251) << (8 * i);
	}
	return type;
}

class GameChannel : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		instance = new ky::test::BareInstance();
		instance->AddRef();
		// The server and its loops stay for the whole process: nothing is
		// torn down while the loops may run.
		auto made = MakeRef<GameServer>();
		server = made.GetRef();
		server->AddRef();
		ConnectUdpEndpoints(server);
		instance->SetComponent(made);
		instance->OnConfigurationDone();

		port = FreeUdpPort();
		Console("endpoint_add_udp \"[::]:" + std::to_string(port) + "\"");
		// A handler of every test's pattern types, on the receiving thread.
		for (size_t size : {300u, 1048576u, 64u})
		{
			server->GetComponent<HandlerMapComponent>()->Add(
			    PatternType(size), ThreadIdx::Receiving, [](const ClientRef&, net::Buffer& buffer) {
				    std::lock_guard lock(receivedMutex);
				    received.push_back(buffer.GetRemainingBytes() + 4);
			    });
		}
	}

	static void Console(const std::string& line)
	{
		se::ScopedPrincipal principal(se::Principal{"system.console"});
		instance->GetComponent<console::Context>()->ExecuteSingleCommand(line);
	}

	ClientRef Register(const std::string& guid, const std::string& token)
	{
		ClientRef client = instance->GetComponent<ClientRegistry>()->MakeClient(guid);
		client->SetConnectionToken(token);
		return client;
	}

	static bool WaitUntil(const std::function<bool()>& condition)
	{
		auto deadline = std::chrono::steady_clock::now() + 5s;
		while (std::chrono::steady_clock::now() < deadline)
		{
			if (condition())
			{
				return true;
			}
			std::this_thread::sleep_for(2ms);
		}
		return false;
	}

	// The highest id with a live peer among the first 64; 0 for none.
	static int32_t HighestPeerId()
	{
		int32_t highest = 0;
		for (int32_t id = 2; id < 64; ++id)
		{
			NetPeerStorage probe;
			server->GetNetBackend()->GetPeer(id, probe);
			if (probe->GetPing() != -1)
			{
				highest = id;
			}
		}
		return highest;
	}

	// The id of the live peer, among the first 64, whose address has this
	// port; 0 for none. An earlier case's peer may still be connecting, so
	// the highest id need not be the peer a case just made.
	static int32_t PeerIdOfPort(uint16_t port)
	{
		for (int32_t id = 2; id < 64; ++id)
		{
			NetPeerStorage probe;
			server->GetNetBackend()->GetPeer(id, probe);
			if (probe->GetPing() != -1 && probe->GetAddress().GetPort() == port)
			{
				return id;
			}
		}
		return 0;
	}

	// The id of the peer that the stock peer got by connecting with the
	// token's hash; 0 when it did not connect.
	int32_t ConnectStock(StockPeer& peer, const std::string& token)
	{
		const int32_t before = HighestPeerId();
		if (peer.Ask(ConnectLine(ConnectionTokenHash(token))) != "connected" ||
		    !WaitUntil([&] { return HighestPeerId() > before; }))
		{
			return 0;
		}
		return HighestPeerId();
	}

	std::string ConnectLine(uint32_t data, int ms = 1000)
	{
		return "connect 127.0.0.1 " + std::to_string(port) + " " + std::to_string(data) + " " + std::to_string(ms);
	}

	static inline ky::test::BareInstance* instance = nullptr;
	static inline GameServer* server = nullptr;
	static inline uint16_t port = 0;
	static inline std::mutex receivedMutex;
	static inline std::vector<size_t> received;
};

TEST_F(GameChannel, RegisteredTokenIsAdmittedAndUnknownOneIsNot)
{
	ClientRef client = Register("admitted", "Token-Admitted");
	StockPeer stranger;
	EXPECT_EQ(stranger.Ask(ConnectLine(HashName("not-registered", NameCase::FoldAscii), 300)), "failed");

	StockPeer peer;
	EXPECT_EQ(peer.Ask(ConnectLine(ConnectionTokenHash("Token-Admitted"))), "connected");
	instance->GetComponent<ClientRegistry>()->RemoveClient(client);
}

TEST_F(GameChannel, GateCountsAttemptsPerTokenAndRemembersTheFirstHost)
{
	ClientRef client = Register("gated", "gated-token");
	uint32_t hash = ConnectionTokenHash("gated-token");
	RawClient first(AF_INET, "127.0.0.1", port);
	// Attempts 1..4 from 127.0.0.1 are admitted (each CONNECT a new
	// connect id from a new port would be a new peer, so the same socket
	// repeats its CONNECT unanswered after the first VERIFY).
	first.Send(first.ConnectDatagram(hash));
	ASSERT_TRUE(first.Socket().Receive(2000ms)) << "first attempt refused";

	// A second host address is refused, and counted.
	RawSocket elsewhere(AF_INET, "127.0.0.2");
	RawClient other(AF_INET, "127.0.0.1", port);
	elsewhere.SendTo("127.0.0.1", port, other.ConnectDatagram(hash));
	EXPECT_FALSE(elsewhere.Receive(300ms));

	// Attempts 3 and 4 from the first host pass; the fifth does not.
	for (int attempt = 3; attempt <= 5; ++attempt)
	{
		RawClient again(AF_INET, "127.0.0.1", port);
		again.Send(again.ConnectDatagram(hash));
		EXPECT_EQ(static_cast<bool>(again.Socket().Receive(attempt <= 4 ? 2000ms : 300ms)), attempt <= 4)
		    << "attempt " << attempt;
	}
	instance->GetComponent<ClientRegistry>()->RemoveClient(client);
}

TEST_F(GameChannel, PeerIdsCountUpAndPacketsReachTheRouterBothWays)
{
	ClientRef client = Register("exchanging", "exchange-token");
	int32_t before = HighestPeerId();
	StockPeer peer;
	ASSERT_EQ(peer.Ask(ConnectLine(ConnectionTokenHash("exchange-token"))), "connected");

	// The peer that just connected gets the next id; the client is bound to
	// it as the admission would.
	ASSERT_TRUE(WaitUntil([&] { return HighestPeerId() > before; }));
	int32_t id = HighestPeerId();
	EXPECT_EQ(id, before == 0 ? 2 : before + 1);
	NetPeerStorage view;
	EXPECT_GE(id, 2);
	server->GetNetBackend()->GetPeer(id, view);
	net::PeerAddress address = view->GetAddress();
	EXPECT_EQ(address.GetAddressFamily(), AF_INET6);
	EXPECT_EQ(address.GetHost(), "[::ffff:127.0.0.1]");
	client->SetPeer(id, address);

	{
		std::lock_guard lock(receivedMutex);
		received.clear();
	}
	peer.Tell("send 0 unreliable 300");
	peer.Tell("send 1 reliable 1048576");
	ASSERT_TRUE(WaitUntil([&] {
		peer.Ask("service 10");
		std::lock_guard lock(receivedMutex);
		return received.size() == 2;
	}));
	{
		std::lock_guard lock(receivedMutex);
		EXPECT_EQ(received, (std::vector<size_t>{300, 1048576}));
	}

	// And back: a 1 MiB reliable packet through the send queue.
	std::vector<uint8_t> bytes(1048576);
	for (size_t i = 0; i < bytes.size(); ++i)
	{
		bytes[i] = static_cast<uint8_t>((i * 7 + bytes.size()) % 251);
	}
	net::Buffer packet(bytes);
	packet.Seek(bytes.size());
	client->SendPacket(1, packet, NetPacketType_Reliable);
	// The bound client also gets the server's own packets on channel 0 (its
	// frames), which may come first.
	std::string answer;
	for (int packets = 0; packets < 200; ++packets)
	{
		answer = peer.Ask("recv 5000");
		if (answer.rfind("received 0 ", 0) != 0)
		{
			break;
		}
	}
	EXPECT_EQ(answer, "received 1 1048576 ok");

	// A second connection gets the next id.
	ClientRef second = Register("second", "second-token");
	StockPeer next;
	ASSERT_EQ(next.Ask(ConnectLine(ConnectionTokenHash("second-token"))), "connected");
	ASSERT_TRUE(WaitUntil([&] { return HighestPeerId() == id + 1; }));
	instance->GetComponent<ClientRegistry>()->RemoveClient(client);
	instance->GetComponent<ClientRegistry>()->RemoveClient(second);
}

TEST_F(GameChannel, RawIpv6ConnectIsAnswered)
{
	ClientRef client = Register("raw", "raw-token");
	RawClient raw(AF_INET6, "::1", port);
	EXPECT_TRUE(raw.Connect(ConnectionTokenHash("raw-token")));
	instance->GetComponent<ClientRegistry>()->RemoveClient(client);
}

TEST_F(GameChannel, AConnectPacketRidingWithTheConnectAcknowledgementBindsThePeersRealAddress)
{
	// The stock client sends its connect packet in the same datagram as its
	// acknowledgement of VERIFY_CONNECT, so the server meets the new peer
	// and its first packet in one service call.
	ClientRef client = Register("riding", "riding-token");
	client->SetData("passedValidation", true);
	// This bare instance has no resources for the events of a joining or a
	// drop: with its net id already given the record raises no joining, and
	// marked as dropping it stays out of the frame's timeout pass while it
	// has no peer yet.
	client->SetNetId(900);
	client->SetDropping();
	std::string packet = std::string("\x01\0\0\0", 4) + "guid=riding&token=riding-token";
	std::vector<uint8_t> connectPacket(packet.begin(), packet.end());

	RawClient raw(AF_INET, "127.0.0.1", port);
	ASSERT_TRUE(raw.Connect(ConnectionTokenHash("riding-token"), connectPacket));
	ASSERT_TRUE(WaitUntil([&] { return client->GetPeer() != 0; }));
	net::PeerAddress bound = OnNetwork([&] { return client->GetAddress(); });
	EXPECT_EQ(bound.GetHost(), "[::ffff:127.0.0.1]");
	EXPECT_EQ(bound.GetPort(), raw.Socket().Port());
	EXPECT_FALSE(client->IsDead());
	instance->GetComponent<ClientRegistry>()->RemoveClient(client);
}

TEST_F(GameChannel, APeersViewFollowsItsRoundTrip)
{
	ClientRef client = Register("timed", "timed-token");
	int32_t before = HighestPeerId();
	RawClient raw(AF_INET, "127.0.0.1", port);
	ASSERT_TRUE(raw.Connect(ConnectionTokenHash("timed-token")));
	ASSERT_TRUE(WaitUntil([&] { return HighestPeerId() > before; }));
	NetPeerStorage view;
	server->GetNetBackend()->GetPeer(HighestPeerId(), view);
	// Loopback: the connect's round trip took a few milliseconds at most.
	const int32_t first = view->GetPing();
	ASSERT_GE(first, 0);
	ASSERT_LT(first, 30);

	// A peer quiet for half a second is pinged; the answer makes the ping
	// look 300 ms older than it is, and the round-trip time follows.
	std::optional<std::vector<uint8_t>> ping;
	for (int i = 0; i < 20 && !ping; ++i)
	{
		auto datagram = raw.Socket().Receive(200ms);
		if (datagram)
		{
			for (const DatagramCommand& command : CommandsOf(*datagram))
			{
				if (command.number == ENET_PROTOCOL_COMMAND_PING)
				{
					ping = datagram;
				}
			}
		}
	}
	ASSERT_TRUE(ping);
	raw.Send(raw.AcknowledgementOf(*ping, 300));
	// (7 r + 300) / 8 at least, with r the first.
	EXPECT_TRUE(WaitUntil([&] { return view->GetPing() >= (7 * first + 300) / 8; })) << view->GetPing();
	EXPECT_GT(view->GetPingVariance(), 30);
	instance->GetComponent<ClientRegistry>()->RemoveClient(client);
}

TEST_F(GameChannel, OversizeDatagramsAreDroppedAndTheSendLimitHolds)
{
	ClientRef client = Register("oversize", "oversize-token");
	RawClient raw(AF_INET, "127.0.0.1", port);
	ASSERT_TRUE(raw.Connect(ConnectionTokenHash("oversize-token")));
	// An ENet datagram past the protocol's 4096-byte MTU is dropped and
	// counted, and so is one past the channel's 8191 bytes.
	// The server's socket layer is its own (gamesrv hides its symbols), so
	// its count is read where an operator reads it.
	auto perf = server->GetInstance()->GetComponent<ServerPerfComponent>();
	auto dropped = [&] {
		std::string text = perf->Serialize();
		const std::string series = "\nudp_receive_oversize_drops_total ";
		auto at = text.find(series);
		return at == std::string::npos ? -1 : std::stoll(text.substr(at + series.size()));
	};
	long long before = dropped();
	ASSERT_GE(before, 0) << perf->Serialize();
	raw.Send(raw.UnreliableDatagram(std::vector<uint8_t>(5000, 0x41)));
	raw.Send(raw.UnreliableDatagram(std::vector<uint8_t>(9000, 0x41)));
	EXPECT_TRUE(WaitUntil([&] { return dropped() - before == 2; })) << perf->Serialize();

	// The backend refuses out-of-band datagrams past 8191 bytes.
	RawSocket listener(AF_INET);
	net::PeerAddress to = *net::PeerAddress::FromString("127.0.0.1:" + std::to_string(listener.Port()), 0,
	                                                     net::PeerAddress::LookupType::NumericOnly);
	server->SendOutOfBand(to, std::string(8187, 'x'), true);
	auto fits = listener.Receive(2000ms);
	ASSERT_TRUE(fits);
	EXPECT_EQ(fits->size(), 8191u);
	server->SendOutOfBand(to, std::string(8188, 'x'), true);
	EXPECT_FALSE(listener.Receive(300ms));
	server->SendOutOfBand(to, "", true);
	auto prefix = listener.Receive(2000ms);
	ASSERT_TRUE(prefix);
	EXPECT_EQ(*prefix, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
	instance->GetComponent<ClientRegistry>()->RemoveClient(client);
}
}
}

namespace ky::enet::test
{
namespace
{
TimeoutInfo TakeTimeoutOnNetwork(GameServer* server, int32_t id)
{
	std::promise<TimeoutInfo> taken;
	auto future = taken.get_future();
	gscomms_execute_callback_on_net_thread(
	    [&] { taken.set_value(server->GetNetBackend()->TakeTimeoutInfo(id)); });
	return future.get();
}

net::Buffer PacketOf(size_t size)
{
	std::vector<uint8_t> bytes(size);
	net::Buffer packet(bytes);
	packet.Seek(size);
	return packet;
}
}

TEST_F(GameChannel, SilentPeerLeavesASummaryOfItsLargestPendingPackets)
{
	ClientRef client = Register("silent", "silent-token");
	// The stock peer services only while it is asked to: from now on it
	// acknowledges nothing, as if it were stopped.
	StockPeer peer;
	int32_t id = ConnectStock(peer, "silent-token");
	ASSERT_NE(id, 0);
	client->SetPeer(id, net::PeerAddress());

	// Nine packets of known types, each larger than the one before.
	const char* names[] = {"msgFrame", "msgConVars", "msgObjectIds", "msgResStart", "msgResStop",
	                       "msgTimeSync", "msgRoute", "msgWorldGrid", "msgEnd"};
	for (size_t i = 0; i < 9; ++i)
	{
		net::Buffer packet;
		uint32_t type = HashName(names[i], NameCase::AsWritten);
		packet.Write(&type, 4);
		std::vector<uint8_t> body(100 * (i + 1));
		packet.Write(body.data(), body.size());
		client->SendPacket(0, packet, NetPacketType_Reliable);
	}

	// With ENet's defaults the peer is dropped about five seconds on.
	TimeoutInfo info;
	auto deadline = std::chrono::steady_clock::now() + 15s;
	while (info.pendingCommands == 0 && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(100ms);
		info = TakeTimeoutOnNetwork(server, id);
	}
	ASSERT_GE(info.pendingCommands, 9u);
	ASSERT_EQ(info.entries.size(), 7u);
	for (size_t i = 0; i < 7; ++i)
	{
		EXPECT_EQ(info.entries[i].size, 4 + 100 * (9 - i)) << i;
		EXPECT_EQ(info.entries[i].name, names[8 - i]) << i;
		EXPECT_EQ(info.entries[i].type, HashName(names[8 - i], NameCase::AsWritten)) << i;
	}
	EXPECT_GT(info.entries[0].ageMs, 0u);
	// Taken once: the summary is gone.
	EXPECT_EQ(TakeTimeoutOnNetwork(server, id).pendingCommands, 0u);
	instance->GetComponent<ClientRegistry>()->RemoveClient(client);
}

TEST_F(GameChannel, APeerThatStopsReadingIsDroppedOnceItsBacklogPassesTheBound)
{
	Console("set sv_reliableBacklogBytes 200000");
	ClientRef client = Register("unread", "unread-token");
	// A raw client acknowledges nothing after its connection.
	RawClient raw(AF_INET, "127.0.0.1", port);
	ASSERT_TRUE(raw.Connect(ConnectionTokenHash("unread-token")));
	ASSERT_TRUE(WaitUntil([&] { return PeerIdOfPort(raw.Socket().Port()) != 0; }));
	int32_t id = PeerIdOfPort(raw.Socket().Port());
	NetPeerStorage view;
	server->GetNetBackend()->GetPeer(id, view);
	client->SetPeer(id, view->GetAddress());

	// The client acknowledges nothing but keeps reading its socket: left
	// unread, the socket fills with the server's resends within a few
	// hundred milliseconds, and the kernel then throws away the one
	// datagram that says why the client goes.
	const std::string prefix = "\xFF\xFF\xFF\xFF" "error Server->client reliable data overflow: ";
	const std::string suffix = " bytes not acknowledged.";
	std::string told;
	auto readFor = [&](std::chrono::milliseconds span, const std::function<bool()>& done) {
		auto deadline = std::chrono::steady_clock::now() + span;
		while (!done() && std::chrono::steady_clock::now() < deadline)
		{
			auto datagram = raw.Socket().Receive(20ms);
			std::string text = datagram ? std::string(datagram->begin(), datagram->end()) : std::string();
			if (told.empty() && text.rfind(prefix, 0) == 0 && text.size() > prefix.size() + suffix.size() &&
			    text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
			{
				told = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
			}
		}
	};

	// Within the bound (the server's own small packets to it, its frames,
	// wait too); unreliable ones never wait.
	client->SendPacket(1, PacketOf(150000), NetPacketType_Reliable);
	for (int i = 0; i < 20; ++i)
	{
		client->SendPacket(1, PacketOf(1000), NetPacketType_Unreliable);
	}
	readFor(200ms, [] { return false; });
	EXPECT_FALSE(client->IsDropping());
	EXPECT_EQ(told, "");

	// Taken while within it, and past it then: the next reliable packet is
	// refused, and the client goes with the reason, told out of band.
	client->SendPacket(1, PacketOf(100000), NetPacketType_Reliable);
	client->SendPacket(1, PacketOf(1000), NetPacketType_Reliable);
	readFor(8s, [&] { return !told.empty(); });
	EXPECT_TRUE(client->IsDropping());
	ASSERT_FALSE(told.empty());
	// The two packets and the frames the server sent it meanwhile.
	const long long waiting = std::stoll(told);
	EXPECT_GE(waiting, 250000);
	EXPECT_LT(waiting, 251000);
	Console("set sv_reliableBacklogBytes 16777216");
}

TEST_F(GameChannel, APeerThatReadsIsNotDroppedHoweverMuchItIsSent)
{
	Console("set sv_reliableBacklogBytes 200000");
	ClientRef client = Register("reader", "reader-token");
	StockPeer peer;
	int32_t id = ConnectStock(peer, "reader-token");
	ASSERT_NE(id, 0);
	client->SetPeer(id, net::PeerAddress());

	// Ten times the bound, each packet read before the next goes.
	for (int i = 0; i < 20; ++i)
	{
		client->SendPacket(1, PacketOf(100000), NetPacketType_Reliable);
		std::string answer;
		for (int packets = 0; packets < 50 && answer.rfind("received 1 ", 0) != 0; ++packets)
		{
			answer = peer.Ask("recv 2000");
		}
		ASSERT_EQ(answer.substr(0, 17), "received 1 100000") << i;
	}
	EXPECT_FALSE(client->IsDropping());
	instance->GetComponent<ClientRegistry>()->RemoveClient(client);
	Console("set sv_reliableBacklogBytes 16777216");
}
}
