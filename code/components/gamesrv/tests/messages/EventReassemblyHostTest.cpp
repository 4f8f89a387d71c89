// The game server as host of the event reassembly: fragments leave as
// msgReassembledEvent on channel 1, unreliable, to clients that have a net
// id until they are dropped, paced by the network tick; completed incoming
// events pass the per-client network event limits.

#include "BareInstance.h"
#include "messages/EventReassemblyHost.h"
#include "core/GameServer.h"
#include "core/GameServerComms.h"
#include "messages/HandlerMapComponent.h"
#include "NameHash.h"
#include "RecordingServer.h"
#include "SlowLimits.h"

#include "EventFragments.h"
#include "EventReassemblyComponent.h"
#include "ResourceManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Keeps what the game server sends: "peer channel type message-hash".
class CapturingBackend final : public ky::GameServerDevUved
{
public:
	void Process() override {}
	void GetPeer(int32_t, ky::NetPeerStorage&) override {}
	void ResetPeer(int32_t) override {}
	void SendPacket(int32_t peer, int32_t channel, const net::Buffer& buffer, NetPacketType type) override
	{
		uint32_t message = 0;
		std::memcpy(&message, buffer.GetBuffer(), std::min<size_t>(4, buffer.GetLength()));
		std::lock_guard lock(m_mutex);
		m_sent.push_back(fmt::sprintf("%d %d %d %08x", peer, channel, int(type), message));
		m_changed.notify_all();
	}

	// Waits until something was sent to the peer; answers all sent so far.
	std::vector<std::string> WaitForPeer(int32_t peer)
	{
		std::unique_lock lock(m_mutex);
		std::string prefix = std::to_string(peer) + " ";
		m_changed.wait_for(lock, 10s, [&] {
			return std::any_of(m_sent.begin(), m_sent.end(), [&](const std::string& s) { return s.starts_with(prefix); });
		});
		return std::exchange(m_sent, {});
	}

private:
	std::mutex m_mutex;
	std::condition_variable m_changed;
	std::vector<std::string> m_sent;
};

class EventReassemblyHost : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		instance = new ky::test::BareInstance();
		instance->AddRef();
		instance->SetComponent(fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager()));
		// The server and its loops stay for the whole process; svMain never
		// starts, so no frame takes the test's clients for dead.
		auto made = fwRefContainer<ky::GameServer>(new ky::test::RecordingServer());
		server = static_cast<ky::test::RecordingServer*>(made.GetRef());
		server->AddRef();
		ky::ConnectUdpEndpoints(server);
		instance->SetComponent(made);
		auto* context = instance->GetComponent<console::Context>().GetRef();
		ky::test::SetSlowRate(context, "netEvent", 200);
		ky::test::SetSlowRate(context, "netEventFlood", 300);
		ASSERT_TRUE(ky::AttachEventReassembly(instance));

		backend = new CapturingBackend();
		backend->AddRef();
		std::promise<void> swapped;
		gscomms_execute_callback_on_net_thread([&swapped] {
			server->SetNetBackend(fwRefContainer<ky::GameServerDevUved>(backend));
			swapped.set_value();
		});
		ASSERT_EQ(swapped.get_future().wait_for(10s), std::future_status::ready);
	}

	static ky::EventReassemblyComponent& Reassembly()
	{
		return *instance->GetComponent<ky::ResourceManager>()->GetComponent<ky::EventReassemblyComponent>();
	}

	static ky::ClientRef Connect(const std::string& guid, int32_t peer)
	{
		auto registry = instance->GetComponent<ky::ClientRegistry>();
		ky::ClientRef client = registry->MakeClient(guid);
		client->SetPeer(peer, net::PeerAddress());
		registry->HandleConnectedClient(client);
		return client;
	}

	static inline ky::test::BareInstance* instance = nullptr;
	static inline ky::test::RecordingServer* server = nullptr;
	static inline CapturingBackend* backend = nullptr;
};

TEST_F(EventReassemblyHost, FragmentsReachClientsWithANetIdUntilTheyAreDropped)
{
	ky::ClientRef first = Connect("first", 11);
	ky::ClientRef second = Connect("second", 12);
	const std::string message = fmt::sprintf("%08x", ky::HashName("msgReassembledEvent", ky::NameCase::AsWritten));

	Reassembly().TriggerEvent(int(first->GetNetId()), std::string_view("ev\0", 3), "\x90", 0);
	EXPECT_EQ(backend->WaitForPeer(11), std::vector<std::string>{"11 1 0 " + message});

	// Dropped: the next events for it are not sent; the other client's, sent
	// on the same tick, are.
	first->OnDropped();
	Reassembly().TriggerEvent(int(first->GetNetId()), std::string_view("ev\0", 3), "\x90", 0);
	Reassembly().TriggerEvent(int(second->GetNetId()), std::string_view("ev\0", 3), "\x90", 0);
	EXPECT_EQ(backend->WaitForPeer(12), std::vector<std::string>{"12 1 0 " + message});
}

TEST_F(EventReassemblyHost, AFloodOfCompletedEventsDropsTheSender)
{
	ky::ClientRef client = Connect("chatty", 13);
	const std::string encoded("\x00\x03ev\x00\x90", 6);
	// 200 pass, the next 300 are discarded, the one after drops the client.
	for (uint64_t id = 0; id < 500; ++id)
	{
		Reassembly().HandlePacket(int(client->GetNetId()), ky::WriteFragmentPacket(id, 0, 1, encoded));
	}
	EXPECT_TRUE(server->TakeDrops().empty());
	Reassembly().HandlePacket(int(client->GetNetId()), ky::WriteFragmentPacket(500, 0, 1, encoded));
	EXPECT_EQ(server->TakeDrops(), std::vector<std::string>{std::to_string(client->GetNetId()) +
	                                                          " __kez_internal:server 10 Unreliable network event "
	                                                          "overflow."});
}
}
