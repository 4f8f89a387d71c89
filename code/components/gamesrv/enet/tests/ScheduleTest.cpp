// Which peers a host's send pass visits: only those with something queued
// or a timer come due, each timer at the very service time the protocol's
// own test would hold, whatever the clock reads. The host is serviced only
// by these tests, which set its clock and run single send passes.

#include "EnetTestSupport.h"

#include "Internal.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

namespace ky::enet::test
{
namespace
{
// Raw clients connected to a host that only the test services.
class Crowd
{
public:
	explicit Crowd(size_t count)
	{
		for (size_t i = 0; i < count; ++i)
		{
			auto& client = m_clients.emplace_back(std::make_unique<RawClient>(AF_INET, "127.0.0.1", m_host.Port()));
			// The client waits for VERIFY_CONNECT, which the host sends only
			// as it is serviced while the test waits for its CONNECT.
			auto connecting = std::async(std::launch::async, [&] { return client->Connect(uint32_t(i + 1)); });
			auto connect = m_host.WaitFor(ENET_EVENT_TYPE_CONNECT);
			EXPECT_TRUE(connecting.get());
			EXPECT_TRUE(connect);
			m_peers.push_back(connect ? connect->peer : nullptr);
		}
	}

	ENetHost* Host() const { return m_host.Get(); }
	ENetPeer* Peer(size_t i) const { return m_peers[i]; }
	RawClient& Client(size_t i) { return *m_clients[i]; }
	size_t Size() const { return m_peers.size(); }

	// Moves every peer's clock to `lastHeard` (the host's to `now`) and
	// lets one pass settle them: what follows is timed from there.
	void Rebase(uint32_t now, const std::vector<uint32_t>& lastHeard)
	{
		OnNetwork([&] {
			Host()->serviceTime = now;
			Host()->wokenUntil = now;
			for (size_t i = 0; i < Size(); ++i)
			{
				Peer(i)->lastReceiveTime = lastHeard[i];
				enet_peer_mark_ready(Peer(i));
			}
			enet_protocol_send_outgoing_commands(Host(), nullptr, true);
		});
	}

	// One send pass at `time`: the peers it visited.
	uint64_t PassAt(uint32_t time)
	{
		return OnNetwork([&] {
			uint64_t before = Host()->totalPeerVisits;
			Host()->serviceTime = time;
			enet_protocol_send_outgoing_commands(Host(), nullptr, true);
			return Host()->totalPeerVisits - before;
		});
	}

	// The clients that have a datagram waiting, by index, taking one each.
	std::vector<size_t> Receivers(std::vector<std::vector<uint8_t>>* datagrams = nullptr)
	{
		std::vector<size_t> receivers;
		for (size_t i = 0; i < Size(); ++i)
		{
			// Loopback delivers as the send returns: a short wait is enough.
			if (auto datagram = Client(i).Socket().Receive(20ms))
			{
				receivers.push_back(i);
				if (datagrams)
				{
					datagrams->push_back(*datagram);
				}
			}
		}
		return receivers;
	}

private:
	TestHost m_host{"::ffff:127.0.0.1", 16, TestHost::Service::ByTest};
	std::vector<std::unique_ptr<RawClient>> m_clients;
	std::vector<ENetPeer*> m_peers;
};

bool HasCommand(const std::vector<uint8_t>& datagram, uint8_t number)
{
	for (const DatagramCommand& command : CommandsOf(datagram))
	{
		if (command.number == number)
		{
			return true;
		}
	}
	return false;
}

uint32_t HostTime(const Crowd& crowd)
{
	return OnNetwork([&] { return crowd.Host()->serviceTime; });
}

// Where the clock stands when the timers are set: the clock as it is, a
// ping due as the clock wraps to 0, and one due past the wrap.
struct ClockCase
{
	const char* name;
	bool fromNow;
	uint32_t base;
};

const ClockCase kClockCases[] = {
	{"AsItReads", true, 0},
	{"DueAsItWraps", false, 0xFFFFFFFFu - 499},
	{"DuePastTheWrap", false, 0xFFFFFFFFu - 200},
};

class PeerTimers : public ::testing::TestWithParam<ClockCase>
{
protected:
	uint32_t Base(const Crowd& crowd) const { return GetParam().fromNow ? HostTime(crowd) : GetParam().base; }
};
}

TEST_P(PeerTimers, AQuietPeerIsVisitedOnlyWhenItsPingComesDue)
{
	Crowd crowd(4);
	const uint32_t base = Base(crowd);
	// Peer i was last heard from 10 * i ms after the base.
	std::vector<uint32_t> heard;
	for (size_t i = 0; i < crowd.Size(); ++i)
	{
		heard.push_back(base + 10 * uint32_t(i));
	}
	crowd.Rebase(base + 40, heard);
	ASSERT_TRUE(crowd.Receivers().empty());

	for (size_t i = 0; i < crowd.Size(); ++i)
	{
		const uint32_t due = heard[i] + ENET_PEER_PING_INTERVAL;
		SCOPED_TRACE(i);
		EXPECT_EQ(crowd.PassAt(due - 1), 0u);
		EXPECT_TRUE(crowd.Receivers().empty());

		EXPECT_EQ(crowd.PassAt(due), 1u);
		std::vector<std::vector<uint8_t>> datagrams;
		EXPECT_EQ(crowd.Receivers(&datagrams), std::vector<size_t>{i});
		ASSERT_EQ(datagrams.size(), 1u);
		EXPECT_TRUE(HasCommand(datagrams[0], ENET_PROTOCOL_COMMAND_PING));
	}
}

TEST_P(PeerTimers, APauseLongerThanTheWheelWakesEachDuePeerOnce)
{
	Crowd crowd(4);
	const uint32_t base = Base(crowd);
	crowd.Rebase(base, std::vector<uint32_t>(crowd.Size(), base));
	EXPECT_EQ(crowd.PassAt(base + 5 * ENET_HOST_WAKE_SLOTS), crowd.Size());
	EXPECT_EQ(crowd.Receivers().size(), crowd.Size());
	// Each now waits for its ping's acknowledgement, 35 ms at the least.
	EXPECT_EQ(crowd.PassAt(base + 5 * ENET_HOST_WAKE_SLOTS + 1), 0u);
}

namespace
{
// A reliable packet in flight: a fast peer's first retransmission comes
// within a turn of the wheel, a slow one's after several.
struct RetransmissionCase
{
	const char* name;
	uint32_t roundTripTime;
};

const RetransmissionCase kRetransmissionCases[] = {
	{"FastPeer", 1},
	{"SlowPeer", 3000},
};

class Retransmission : public ::testing::TestWithParam<RetransmissionCase>
{
};
}

TEST_P(Retransmission, AnUnacknowledgedPacketIsSentAgainAtItsTimeoutAndNotBefore)
{
	// One peer: another's ping would come due in the slow peer's wait.
	Crowd crowd(1);
	const uint32_t start = HostTime(crowd);
	crowd.Rebase(start, {start});
	uint32_t timeout = OnNetwork([&] {
		ENetPeer* peer = crowd.Peer(0);
		peer->roundTripTime = GetParam().roundTripTime;
		peer->roundTripTimeVariance = 0;
		uint8_t byte = 7;
		enet_peer_send(peer, 0, enet_packet_create(&byte, 1, ENET_PACKET_FLAG_RELIABLE));
		return enet_peer_retransmission_timeout(peer);
	});
	EXPECT_EQ(crowd.PassAt(start), 1u);
	std::vector<std::vector<uint8_t>> first;
	ASSERT_EQ(crowd.Receivers(&first), std::vector<size_t>{0});

	// Every turn of the wheel before the timeout sweeps the peer's slot
	// without waking it.
	for (uint32_t at = start + ENET_HOST_WAKE_SLOTS; at < start + timeout; at += ENET_HOST_WAKE_SLOTS)
	{
		EXPECT_EQ(crowd.PassAt(at), 0u) << at - start;
	}
	EXPECT_EQ(crowd.PassAt(start + timeout - 1), 0u);
	EXPECT_TRUE(crowd.Receivers().empty());

	EXPECT_EQ(crowd.PassAt(start + timeout), 1u);
	std::vector<std::vector<uint8_t>> again;
	ASSERT_EQ(crowd.Receivers(&again), std::vector<size_t>{0});
	auto sent = CommandsOf(first[0]);
	auto resent = CommandsOf(again[0]);
	ASSERT_EQ(sent.size(), 1u);
	ASSERT_EQ(resent.size(), 1u);
	EXPECT_EQ(resent[0].number, ENET_PROTOCOL_COMMAND_SEND_RELIABLE);
	EXPECT_EQ(resent[0].reliableSequenceNumber, sent[0].reliableSequenceNumber);
	EXPECT_EQ(resent[0].firstByte, 7);
}

TEST(PeerSchedule, APacketQueuedForOnePeerVisitsThatPeerAlone)
{
	Crowd crowd(4);
	const uint32_t now = HostTime(crowd);
	crowd.Rebase(now, std::vector<uint32_t>(crowd.Size(), now));
	OnNetwork([&] { enet_peer_send(crowd.Peer(2), 0, enet_packet_create("x", 1, 0)); });
	EXPECT_EQ(crowd.PassAt(now + 1), 1u);
	EXPECT_EQ(crowd.Receivers(), std::vector<size_t>{2});
	// Sent: nothing is left for it until its ping.
	EXPECT_EQ(crowd.PassAt(now + 2), 0u);
}

TEST(PeerSchedule, AnAcknowledgementFromThePeerMakesItReadyAndItsNextTimerFollows)
{
	Crowd crowd(1);
	const uint32_t now = HostTime(crowd);
	crowd.Rebase(now, {now});
	OnNetwork([&] { enet_peer_send(crowd.Peer(0), 0, enet_packet_create("r", 1, ENET_PACKET_FLAG_RELIABLE)); });
	EXPECT_EQ(crowd.PassAt(now), 1u);
	std::vector<std::vector<uint8_t>> sent;
	ASSERT_EQ(crowd.Receivers(&sent), std::vector<size_t>{0});

	// The acknowledgement comes 20 ms on: the peer has nothing in flight,
	// so its next visit is its ping, 500 ms after it was heard.
	crowd.Client(0).Send(crowd.Client(0).AcknowledgementOf(sent[0]));
	const uint32_t heard = now + 20;
	// svNetwork's loop queues it on the host's socket.
	auto deadline = std::chrono::steady_clock::now() + 3s;
	while (OnNetwork([&] { return enet_socket_queued(crowd.Host()->socket); }) == 0 &&
	       std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(1ms);
	}
	uint64_t visits = OnNetwork([&] {
		uint64_t before = crowd.Host()->totalPeerVisits;
		crowd.Host()->serviceTime = heard;
		enet_protocol_receive_incoming_commands(crowd.Host(), nullptr);
		enet_protocol_send_outgoing_commands(crowd.Host(), nullptr, true);
		EXPECT_TRUE(ListEmpty(crowd.Peer(0)->sentReliableCommands));
		return crowd.Host()->totalPeerVisits - before;
	});
	EXPECT_EQ(visits, 1u);
	EXPECT_TRUE(crowd.Receivers().empty());
	EXPECT_EQ(crowd.PassAt(heard + ENET_PEER_PING_INTERVAL - 1), 0u);
	EXPECT_EQ(crowd.PassAt(heard + ENET_PEER_PING_INTERVAL), 1u);
	EXPECT_EQ(crowd.Receivers(), std::vector<size_t>{0});
}

TEST(PeerSchedule, AResetPeerLeavesTheReadyListAndTheWheel)
{
	Crowd crowd(2);
	const uint32_t now = HostTime(crowd);
	crowd.Rebase(now, {now, now});
	OnNetwork([&] {
		ENetPeer* peer = crowd.Peer(1);
		enet_peer_send(peer, 0, enet_packet_create("q", 1, 0));
		EXPECT_TRUE(ListLinked(peer->readyList));
		enet_peer_reset(peer);
		EXPECT_FALSE(ListLinked(peer->readyList));
		EXPECT_FALSE(ListLinked(peer->wakeList));
	});
	EXPECT_EQ(crowd.PassAt(now + 1), 0u);
	// Only the peer still in use wakes for its ping.
	EXPECT_EQ(crowd.PassAt(now + ENET_PEER_PING_INTERVAL), 1u);
	EXPECT_EQ(crowd.Receivers(), std::vector<size_t>{0});
}

INSTANTIATE_TEST_SUITE_P(Clock, PeerTimers, ::testing::ValuesIn(kClockCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Peers, Retransmission, ::testing::ValuesIn(kRetransmissionCases),
                         [](const auto& info) { return std::string(info.param.name); });
}
