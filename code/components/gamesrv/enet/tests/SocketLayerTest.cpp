#include "EnetTestSupport.h"

#include "SendSockets.h"
#include "SendWorker.h"
#include "enet/Socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <tuple>

namespace ky::enet::test
{
namespace
{
// A socket bound on svNetwork; destroyed there.
struct BoundSocket
{
	explicit BoundSocket(const char* host = "::")
	{
		ENetAddress address = ParseAddress(host, 0);
		handle = OnNetwork([&] {
			ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
			EXPECT_EQ(enet_socket_bind(socket, &address), 0);
			return socket;
		});
		ENetAddress bound{};
		EXPECT_EQ(OnNetwork([&] { return enet_socket_get_address(handle, &bound); }), 0);
		port = bound.port;
	}

	~BoundSocket()
	{
		OnNetwork([this] { enet_socket_destroy(handle); });
	}

	bool WaitQueued(size_t count)
	{
		auto deadline = std::chrono::steady_clock::now() + 3s;
		while (std::chrono::steady_clock::now() < deadline)
		{
			if (OnNetwork([&] { return enet_socket_queued(handle); }) >= count)
			{
				return true;
			}
			std::this_thread::sleep_for(1ms);
		}
		return false;
	}

	ENetSocket handle;
	uint16_t port;
};

// A socket bound to `bound` and peers of `peerFamily` at `peerHost`.
struct FamilyCase
{
	const char* bound;
	int peerFamily;
	const char* peerHost;
};

// An IPv4 socket, a dual-stack one that IPv4 peers reach, an IPv6 one.
constexpr FamilyCase kFamilyCases[] = {
	{"::ffff:127.0.0.1", AF_INET, "127.0.0.1"},
	{"::", AF_INET, "127.0.0.1"},
	{"::1", AF_INET6, "::1"},
};

// `count` peers of the case's family, and the addresses a socket sends to
// them at.
struct CasePeers
{
	CasePeers(const FamilyCase& c, size_t count)
	{
		const std::string mapped = c.peerFamily == AF_INET ? std::string("::ffff:") + c.peerHost : c.peerHost;
		for (size_t p = 0; p < count; ++p)
		{
			sockets.push_back(std::make_unique<RawSocket>(c.peerFamily));
			to.push_back(ParseAddress(mapped.c_str(), sockets.back()->Port()));
		}
	}

	std::vector<std::unique_ptr<RawSocket>> sockets;
	std::vector<ENetAddress> to;
};
}

TEST(SocketLayer, HandlesAreNumberedByFourAndNeverReused)
{
	auto [first, second, third] = OnNetwork([] {
		ENetSocket a = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
		ENetSocket b = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
		enet_socket_destroy(a);
		ENetSocket c = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
		enet_socket_destroy(b);
		enet_socket_destroy(c);
		return std::tuple{a, b, c};
	});
	// Other cases of the process may have made sockets before: the numbers
	// go on from theirs, and a destroyed socket's number is not given again.
	EXPECT_EQ(first % 4, 0);
	EXPECT_GE(first, 4);
	EXPECT_EQ(second, first + 4);
	EXPECT_EQ(third, second + 4);
}

TEST(SocketLayer, UnknownHandlesAreRefused)
{
	OnNetwork([] {
		ENetAddress address{};
		uint8_t byte = 0;
		ENetBuffer buffer{&byte, 1};
		EXPECT_EQ(enet_socket_bind(1000, &address), -1);
		EXPECT_EQ(enet_socket_get_address(1000, &address), -1);
		EXPECT_EQ(enet_socket_send(1000, &address, &buffer, 1), -1);
		EXPECT_EQ(enet_socket_receive(1000, &address, &buffer, 1), -1);
		enet_socket_destroy(1000);
	});
}

TEST(SocketLayer, SendLimitIs8191GatheredBytes)
{
	BoundSocket socket;
	RawSocket peer(AF_INET6);
	ENetAddress to = ParseAddress("::1", peer.Port());
	struct Case
	{
		size_t first;
		size_t second;
		int expected;
	};
	for (Case c : {Case{8191, 0, 8191}, Case{4000, 4191, 8191}, Case{8192, 0, -1}, Case{4096, 4097, -1}})
	{
		std::vector<uint8_t> a(c.first, 0xA5), b(c.second, 0x5A);
		ENetBuffer buffers[2] = {{a.data(), a.size()}, {b.data(), b.size()}};
		EXPECT_EQ(OnNetwork([&] { return enet_socket_send(socket.handle, &to, buffers, 2); }), c.expected)
		    << c.first << "+" << c.second;
		if (c.expected > 0)
		{
			auto received = peer.Receive();
			ASSERT_TRUE(received);
			EXPECT_EQ(received->size(), c.first + c.second);
			EXPECT_EQ((*received)[c.first - 1], 0xA5);
		}
	}
	EXPECT_FALSE(peer.Receive(100ms)) << "a refused datagram was sent";
}

TEST(SocketLayer, EmptyQueueReceivesNothingAtOnce)
{
	BoundSocket socket;
	uint8_t bytes[16];
	ENetBuffer buffer{bytes, sizeof(bytes)};
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(OnNetwork([&] { return enet_socket_receive(socket.handle, nullptr, &buffer, 1); }), 0);
	EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

// A datagram that does not fit is never handed over cut: the shortened
// command would run. It is dropped and counted, and the next one follows.
TEST(SocketLayer, DatagramLongerThanTheBufferIsDroppedAndCounted)
{
	struct Case
	{
		size_t length;
		size_t buffer;
		bool whole;
	};
	for (Case c : {Case{8191, 8191, true}, Case{8192, 8191, false}, Case{5000, 4096, false}, Case{4096, 4096, true}})
	{
		BoundSocket socket;
		RawSocket peer(AF_INET6);
		std::vector<uint8_t> datagram(c.length);
		for (size_t i = 0; i < datagram.size(); ++i)
		{
			datagram[i] = static_cast<uint8_t>(i * 13);
		}
		uint64_t oversizeBefore = enet_socket_oversize_total();
		peer.SendTo("::1", socket.port, datagram);
		peer.SendTo("::1", socket.port, {1, 2, 3});
		ASSERT_TRUE(socket.WaitQueued(c.length > ENET_SOCKET_MAXIMUM_DATAGRAM ? 1 : 2)) << c.length;

		std::vector<uint8_t> into(c.buffer);
		ENetBuffer buffer{into.data(), into.size()};
		auto receive = [&] { return OnNetwork([&] { return enet_socket_receive(socket.handle, nullptr, &buffer, 1); }); };
		if (c.whole)
		{
			ASSERT_EQ(receive(), static_cast<int>(c.length));
			EXPECT_EQ(std::memcmp(into.data(), datagram.data(), c.length), 0);
		}
		EXPECT_EQ(receive(), 3) << c.length;
		EXPECT_EQ(into[2], 3);
		EXPECT_EQ(enet_socket_oversize_total() - oversizeBefore, c.whole ? 0u : 1u) << c.length;
		EXPECT_EQ(receive(), 0);
	}
}

// Datagrams wait in one buffer of bytes: taking some while others arrive
// keeps each whole and in order.
TEST(SocketLayer, DatagramsTakenWhileOthersArriveStayWholeAndInOrder)
{
	BoundSocket socket;
	RawSocket peer(AF_INET6);
	auto datagram = [](size_t n) { return std::vector<uint8_t>(n * 97 + 1, static_cast<uint8_t>(n)); };
	std::vector<uint8_t> into(8191);
	ENetBuffer buffer{into.data(), into.size()};
	size_t sent = 0, taken = 0;
	auto take = [&](size_t count) {
		for (size_t i = 0; i < count; ++i, ++taken)
		{
			int length = OnNetwork([&] { return enet_socket_receive(socket.handle, nullptr, &buffer, 1); });
			std::vector<uint8_t> expected = datagram(taken);
			ASSERT_EQ(length, static_cast<int>(expected.size())) << "datagram " << taken;
			EXPECT_TRUE(std::equal(expected.begin(), expected.end(), into.begin())) << "datagram " << taken;
		}
	};
	for (size_t burst : {10u, 10u, 30u})
	{
		for (size_t i = 0; i < burst; ++i, ++sent)
		{
			peer.SendTo("::1", socket.port, datagram(sent));
		}
		ASSERT_TRUE(socket.WaitQueued(sent - taken));
		take(burst / 2 + 1);
	}
	take(sent - taken);
	EXPECT_EQ(OnNetwork([&] { return enet_socket_receive(socket.handle, nullptr, &buffer, 1); }), 0);
}

// A datagram carries the time the kernel received it, not the time the loop
// got round to reading it: these arrive while svNetwork is busy elsewhere.
TEST(SocketLayer, ADatagramCarriesTheTimeTheKernelReceivedIt)
{
	BoundSocket socket("::1");
	RawSocket peer(AF_INET6);
	struct Sent
	{
		uint32_t before;
		uint32_t after;
	};
	auto sent = OnNetwork([&] {
		std::vector<Sent> times;
		for (uint8_t i = 0; i < 3; ++i)
		{
			uint32_t before = enet_time_get();
			peer.SendTo("::1", socket.port, {i});
			times.push_back({before, enet_time_get()});
			std::this_thread::sleep_for(100ms);
		}
		return times;
	});
	ASSERT_TRUE(socket.WaitQueued(3));

	for (size_t i = 0; i < sent.size(); ++i)
	{
		auto [length, arrivedAt, waited] = OnNetwork([&] {
			uint8_t byte = 0xFF;
			ENetBuffer buffer{&byte, 1};
			int length = enet_socket_receive(socket.handle, nullptr, &buffer, 1);
			uint32_t arrivedAt = enet_socket_received_at(socket.handle);
			return std::tuple{length, arrivedAt, enet_time_get() - arrivedAt};
		});
		ASSERT_EQ(length, 1) << i;
		// Whole milliseconds on both clocks: one either way. Compared as the
		// clock's own wrapping differences: one before a send at 0 is
		// 0xFFFFFFFF.
		EXPECT_GE(int32_t(arrivedAt - sent[i].before), -1) << i;
		EXPECT_LE(int32_t(arrivedAt - sent[i].after), 1) << i;
		EXPECT_GE(waited, 100u * (sent.size() - i) - 2) << i << ": the wait before the read counts";
	}
}

TEST(SocketLayer, Ipv4SenderIsMappedAndAnsweredThere)
{
	// A dual-stack socket, and the IPv4 one an IPv4 address gets.
	for (const char* bindHost : {"::", "::ffff:127.0.0.1"})
	{
		SCOPED_TRACE(bindHost);
		BoundSocket socket(bindHost);
		RawSocket peer(AF_INET);
		peer.SendTo("127.0.0.1", socket.port, {1, 2, 3});
		ASSERT_TRUE(socket.WaitQueued(1));

		ENetAddress from{};
		uint8_t bytes[16];
		ENetBuffer buffer{bytes, sizeof(bytes)};
		ASSERT_EQ(OnNetwork([&] { return enet_socket_receive(socket.handle, &from, &buffer, 1); }), 3);
		const uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
		EXPECT_EQ(std::memcmp(from.host, mapped, 16), 0);
		EXPECT_EQ(from.port, peer.Port());

		uint8_t answer[2] = {9, 8};
		ENetBuffer out{answer, 2};
		EXPECT_EQ(OnNetwork([&] { return enet_socket_send(socket.handle, &from, &out, 1); }), 2);
		auto received = peer.Receive();
		ASSERT_TRUE(received);
		EXPECT_EQ(*received, (std::vector<uint8_t>{9, 8}));
	}
}

TEST(SocketLayer, Ipv4SocketReadsItsAddressMappedAndSendsNothingToIpv6)
{
	BoundSocket socket("::ffff:127.0.0.1");
	ENetAddress bound{};
	ASSERT_EQ(OnNetwork([&] { return enet_socket_get_address(socket.handle, &bound); }), 0);
	const uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
	EXPECT_EQ(std::memcmp(bound.host, mapped, 16), 0);

	// Lost, as a failed send is, and the host goes on.
	RawSocket v6peer(AF_INET6);
	ENetAddress to = ParseAddress("::1", v6peer.Port());
	uint8_t byte = 1;
	ENetBuffer out{&byte, 1};
	EXPECT_EQ(OnNetwork([&] { return enet_socket_send(socket.handle, &to, &out, 1); }), 1);
	EXPECT_FALSE(v6peer.Receive(200ms));
}

TEST(SocketLayer, CorkedSendsArriveInOrderOnceUncorked)
{
	BoundSocket socket("::1");
	struct Case
	{
		int count;
		size_t peers;
	};
	const int atOnce = int(kServiceSendsAtOnce);
	// All sent at once; past the at-once share, the rest held (less than a
	// batch); enough to fill a batch more than twice; many batches spread
	// over addresses that several senders serve.
	for (Case c : {Case{10, 1}, Case{atOnce + 10, 1}, Case{150, 1}, Case{400, 8}})
	{
		SCOPED_TRACE(c.count);
		std::vector<std::unique_ptr<RawSocket>> peers;
		std::vector<ENetAddress> to;
		for (size_t p = 0; p < c.peers; ++p)
		{
			peers.push_back(std::make_unique<RawSocket>(AF_INET6));
			to.push_back(ParseAddress("::1", peers.back()->Port()));
		}
		auto expect = [&](RawSocket& peer, int i) {
			auto received = peer.Receive();
			ASSERT_TRUE(received) << i;
			EXPECT_EQ(*received, (std::vector<uint8_t>{uint8_t(i), uint8_t(i >> 8)}));
		};
		OnNetwork([&] {
			enet_socket_cork(socket.handle);
			enet_socket_cork(socket.handle);
			for (int i = 0; i < c.count; ++i)
			{
				uint8_t bytes[2] = {uint8_t(i), uint8_t(i >> 8)};
				ENetBuffer pieces[2] = {{bytes, 1}, {bytes + 1, 1}};
				EXPECT_EQ(enet_socket_send(socket.handle, &to[size_t(i) % c.peers], pieces, 2), 2);
			}
			// The inner cork goes; the outer one still holds.
			enet_socket_uncork(socket.handle);
		});
		// The service's first sends went out at once; what it held (less
		// than a batch) waits for the last cork to go.
		int early = 0;
		if (c.peers == 1 && c.count < atOnce + int(kBatchDatagrams))
		{
			for (; early < std::min(c.count, atOnce); ++early)
			{
				expect(*peers[0], early);
			}
			EXPECT_FALSE(peers[0]->Receive(100ms));
		}
		OnNetwork([&] {
			enet_socket_uncork(socket.handle);
			// A light service of its own and an uncorked send: each goes out
			// behind what was held for its address.
			for (ENetAddress& address : to)
			{
				uint8_t next[2] = {0xFF, 0xFE};
				ENetBuffer corked{next, 2};
				enet_socket_cork(socket.handle);
				enet_socket_send(socket.handle, &address, &corked, 1);
				enet_socket_uncork(socket.handle);
				uint8_t last[2] = {0xFF, 0xFF};
				ENetBuffer uncorked{last, 2};
				enet_socket_send(socket.handle, &address, &uncorked, 1);
			}
		});
		for (size_t p = 0; p < c.peers; ++p)
		{
			for (int i = int(p) + (p == 0 ? early : 0); i < c.count; i += int(c.peers))
			{
				expect(*peers[p], i);
			}
			EXPECT_EQ(peers[p]->Receive(), (std::vector<uint8_t>{0xFF, 0xFE})) << p;
			EXPECT_EQ(peers[p]->Receive(), (std::vector<uint8_t>{0xFF, 0xFF})) << p;
		}
	}
}

// A relay's service sends a copy to each of many listeners; one the kernel
// refuses (here a broadcast address, which the socket may not send to) is
// lost alone: whether it goes out at once or in a sender's batch, every
// other listener still gets all of its copies, in order.
TEST(SocketLayer, ARefusedDatagramLosesOnlyItself)
{
	BoundSocket socket("::ffff:127.0.0.1");
	constexpr size_t kPeers = 12;
	constexpr int kRounds = 30;
	std::vector<std::unique_ptr<RawSocket>> peers;
	std::vector<ENetAddress> to;
	for (size_t p = 0; p < kPeers; ++p)
	{
		peers.push_back(std::make_unique<RawSocket>(AF_INET));
		to.push_back(ParseAddress("::ffff:127.0.0.1", peers.back()->Port()));
	}
	const ENetAddress refused = ParseAddress("::ffff:255.255.255.255", 9);

	OnNetwork([&] {
		enet_socket_cork(socket.handle);
		for (int round = 0; round < kRounds; ++round)
		{
			for (size_t p = 0; p < kPeers; ++p)
			{
				uint8_t bytes[2] = {uint8_t(round), uint8_t(p)};
				ENetBuffer piece{bytes, 2};
				EXPECT_EQ(enet_socket_send(socket.handle, &to[p], &piece, 1), 2);
				if (p % 4 == 0)
				{
					EXPECT_EQ(enet_socket_send(socket.handle, &refused, &piece, 1), 2) << "lost as UDP loses";
				}
			}
		}
		enet_socket_uncork(socket.handle);
	});
	for (size_t p = 0; p < kPeers; ++p)
	{
		for (int round = 0; round < kRounds; ++round)
		{
			auto received = peers[p]->Receive();
			ASSERT_TRUE(received) << "peer " << p << " round " << round;
			EXPECT_EQ(*received, (std::vector<uint8_t>{uint8_t(round), uint8_t(p)})) << p;
		}
	}
}

// The senders send from sockets of their own on the socket's port: every
// datagram of many peers still reaches the socket, the copies of a busy
// service reach every peer from the socket's port, and the port stays
// refused to a second socket.
TEST(SocketLayer, SendersShareThePortButNeverItsArrivals)
{
	for (const FamilyCase& c : kFamilyCases)
	{
		SCOPED_TRACE(c.bound);
		BoundSocket socket(c.bound);
		constexpr size_t kPeers = 48;
		constexpr int kEach = 4;
		CasePeers casePeers(c, kPeers);
		auto& peers = casePeers.sockets;
		auto& to = casePeers.to;
		for (int i = 0; i < kEach; ++i)
		{
			for (auto& peer : peers)
			{
				peer->SendTo(c.peerHost, socket.port, {uint8_t(i)});
			}
		}
		EXPECT_TRUE(socket.WaitQueued(kPeers * kEach));

		OnNetwork([&] {
			enet_socket_cork(socket.handle);
			for (int round = 0; round < kEach * 4; ++round)
			{
				for (ENetAddress& address : to)
				{
					uint8_t bytes[1] = {uint8_t(round)};
					ENetBuffer piece{bytes, 1};
					enet_socket_send(socket.handle, &address, &piece, 1);
				}
			}
			enet_socket_uncork(socket.handle);
		});
		for (size_t p = 0; p < kPeers; ++p)
		{
			for (int round = 0; round < kEach * 4; ++round)
			{
				auto received = peers[p]->Receive();
				ASSERT_TRUE(received) << "peer " << p << " round " << round;
				EXPECT_EQ(*received, (std::vector<uint8_t>{uint8_t(round)}));
				EXPECT_EQ(peers[p]->LastSenderPort(), socket.port);
			}
		}

		ENetAddress taken = ParseAddress(c.bound, socket.port);
		EXPECT_NE(OnNetwork([&] {
			ENetSocket second = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
			int result = enet_socket_bind(second, &taken);
			enet_socket_destroy(second);
			return result;
		}),
		          0);
	}
}

// The senders send short datagrams through a socket of their own that never
// fragments them, and the others through one that may: a busy service's
// datagrams of every length, short and long interleaved, still reach each
// peer whole, in the order sent, from the socket's port.
TEST(SocketLayer, ShortAndLongDatagramsToOnePeerKeepTheirOrder)
{
	// Long ones past what an Ethernet path takes whole, yet few and short
	// enough that every peer's receive buffer holds all it is sent.
	const size_t lengths[] = {1, kUnfragmentedDatagramBytes, kUnfragmentedDatagramBytes + 1, 2, 2000, 3, 1400, 4};
	auto datagram = [&](int i) {
		std::vector<uint8_t> bytes(lengths[size_t(i) % std::size(lengths)]);
		for (size_t k = 0; k < bytes.size(); ++k)
		{
			bytes[k] = uint8_t(i + int(k));
		}
		return bytes;
	};
	for (const FamilyCase& c : kFamilyCases)
	{
		SCOPED_TRACE(c.bound);
		BoundSocket socket(c.bound);
		constexpr size_t kPeers = 3;
		// Past the service's at-once share and a whole batch of each sender.
		constexpr int kEach = int(kServiceSendsAtOnce + kBatchDatagrams) - 8;
		CasePeers casePeers(c, kPeers);
		auto& peers = casePeers.sockets;
		auto& to = casePeers.to;
		OnNetwork([&] {
			enet_socket_cork(socket.handle);
			for (int i = 0; i < kEach; ++i)
			{
				for (ENetAddress& address : to)
				{
					std::vector<uint8_t> bytes = datagram(i);
					ENetBuffer piece{bytes.data(), bytes.size()};
					EXPECT_EQ(enet_socket_send(socket.handle, &address, &piece, 1), int(bytes.size()));
				}
			}
			enet_socket_uncork(socket.handle);
		});
		for (size_t p = 0; p < kPeers; ++p)
		{
			for (int i = 0; i < kEach; ++i)
			{
				auto received = peers[p]->Receive();
				ASSERT_TRUE(received) << "peer " << p << " datagram " << i;
				EXPECT_EQ(*received, datagram(i)) << "peer " << p << " datagram " << i;
				EXPECT_EQ(peers[p]->LastSenderPort(), socket.port);
			}
		}
	}
}

TEST(SocketLayer, FullQueueDropsAndCounts)
{
	BoundSocket socket("::1");
	RawSocket peer(AF_INET6);
	uint64_t droppedBefore = enet_socket_dropped_total();
	std::vector<uint8_t> datagram(8, 7);
	// Bursts the loop keeps up with, until the queue is full and one more
	// datagram has been turned away.
	auto deadline = std::chrono::steady_clock::now() + 20s;
	size_t sent = 0;
	while (enet_socket_dropped_total() == droppedBefore && std::chrono::steady_clock::now() < deadline)
	{
		for (int i = 0; i < 500; ++i, ++sent)
		{
			peer.SendTo("::1", socket.port, datagram);
		}
		socket.WaitQueued(std::min(sent, ENET_SOCKET_RECEIVE_QUEUE_LIMIT));
	}
	EXPECT_GT(enet_socket_dropped_total(), droppedBefore);
	EXPECT_EQ(OnNetwork([&] { return enet_socket_queued(socket.handle); }), ENET_SOCKET_RECEIVE_QUEUE_LIMIT);
}

TEST(SocketLayer, ArrivalRunsOncePerPollWithTheDatagramsQueued)
{
	BoundSocket socket("::1");
	struct Seen
	{
		ENetSocket handle;
		std::atomic<int> calls{0};
		std::atomic<int> taken{0};
	} seen{socket.handle};
	OnNetwork([&] {
		enet_socket_set_arrival(
		    socket.handle,
		    [](void* context) {
			    auto* self = static_cast<Seen*>(context);
			    ++self->calls;
			    uint8_t bytes[16];
			    ENetBuffer buffer{bytes, sizeof(bytes)};
			    while (enet_socket_receive(self->handle, nullptr, &buffer, 1) > 0)
			    {
				    ++self->taken;
			    }
		    },
		    &seen);
	});

	// Taken by the arrival alone: nothing here services the socket.
	RawSocket peer(AF_INET6);
	for (int i = 0; i < 3; ++i)
	{
		peer.SendTo("::1", socket.port, {uint8_t(i)});
	}
	auto deadline = std::chrono::steady_clock::now() + 3s;
	while (seen.taken < 3 && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(1ms);
	}
	EXPECT_EQ(seen.taken, 3);
	EXPECT_GE(seen.calls, 1);
	EXPECT_LE(seen.calls, 3);

	// Cleared: datagrams wait for a receive again.
	OnNetwork([&] { enet_socket_set_arrival(socket.handle, nullptr, nullptr); });
	int calls = seen.calls;
	peer.SendTo("::1", socket.port, {9});
	ASSERT_TRUE(socket.WaitQueued(1));
	EXPECT_EQ(seen.calls, calls);
}
}
