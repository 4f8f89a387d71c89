// A client reaches its peer through the game server its registry was given,
// whichever server of the process was made last. The servers here are never
// attached: no loop runs, so the test drains their queues itself, as
// svNetwork would.

#include "clients/ClientRegistry.h"
#include "core/GameServer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// Knows every peer, with this backend's own ping, and keeps (peer, channel)
// of each packet it is handed.
class PingingBackend final : public ky::GameServerDevUved
{
public:
	explicit PingingBackend(int32_t ping) : m_ping(ping) {}

	void Process() override {}

	void GetPeer(int32_t id, ky::NetPeerStorage& storage) override
	{
		struct Peer final : ky::NetPeerBase
		{
			Peer(int32_t id, int32_t ping) : id(id), ping(ping) {}
			int32_t GetId() override { return id; }
			int32_t GetPing() override { return ping; }
			int32_t GetPingVariance() override { return 0; }
			net::PeerAddress GetAddress() override { return {}; }
			void OnConnectAccepted() override {}
			int32_t id;
			int32_t ping;
		};
		storage.Construct<Peer>(id, m_ping);
	}

	void ResetPeer(int32_t) override {}

	void SendPacket(int32_t peer, int32_t channel, const net::Buffer&, NetPacketType) override
	{
		sends.emplace_back(peer, channel);
	}

	std::vector<std::pair<int32_t, int32_t>> sends;

private:
	int32_t m_ping;
};

struct Server
{
	explicit Server(int32_t ping) : backend(new PingingBackend(ping)), server(MakeRef<ky::GameServer>())
	{
		server->SetNetBackend(backend);
	}

	fwRefContainer<PingingBackend> backend;
	fwRefContainer<ky::GameServer> server;
};

using Sends = std::vector<std::pair<int32_t, int32_t>>;

TEST(ClientSender, EachClientSendsThroughTheServerItsRegistryWasGiven)
{
	Server first(11);
	Server second(22);
	auto firstClients = MakeRef<ky::ClientRegistry>();
	auto secondClients = MakeRef<ky::ClientRegistry>();
	firstClients->SetSender(*first.server);
	secondClients->SetSender(*second.server);

	ky::ClientRef ann = firstClients->MakeClient("ann");
	ky::ClientRef bob = secondClients->MakeClient("bob");
	ann->SetPeer(7, net::PeerAddress());
	bob->SetPeer(8, net::PeerAddress());
	ann->SendPacket(0, net::Buffer(), NetPacketType_Reliable);
	bob->SendPacket(1, net::Buffer(), NetPacketType_Unreliable);
	ann->GetSender().QueuePacket(ann->GetPeer(), 2, net::Buffer(), NetPacketType_Reliable);
	first.server->DrainSendQueue();
	second.server->DrainSendQueue();

	EXPECT_EQ(first.backend->sends, (Sends{{7, 0}, {7, 2}}));
	EXPECT_EQ(second.backend->sends, (Sends{{8, 1}}));
	EXPECT_EQ(ann->GetPing(), 11);
	EXPECT_EQ(bob->GetPing(), 22);
}

TEST(ClientSender, ARegistryNoServerTookSendsNothingAndKnowsNoPeer)
{
	Server present(33);
	auto clients = MakeRef<ky::ClientRegistry>();

	ky::ClientRef client = clients->MakeClient("alone");
	client->SetPeer(9, net::PeerAddress());
	client->SendPacket(0, net::Buffer(), NetPacketType_Reliable);
	present.server->DrainSendQueue();

	EXPECT_TRUE(present.backend->sends.empty());
	EXPECT_EQ(client->GetPing(), -1);
}

TEST(ClientSender, AServerThatGoesLeavesNoneCurrentUnlessAnotherWasMadeAfterIt)
{
	auto older = MakeRef<ky::GameServer>();
	{
		auto newer = MakeRef<ky::GameServer>();
		EXPECT_EQ(ky::GameServer::GetCurrent(), newer.GetRef());
	}
	// The last one made went first: a post now runs at once, not on freed memory.
	EXPECT_EQ(ky::GameServer::GetCurrent(), nullptr);

	auto last = MakeRef<ky::GameServer>();
	older = {};
	EXPECT_EQ(ky::GameServer::GetCurrent(), last.GetRef());
}
}
