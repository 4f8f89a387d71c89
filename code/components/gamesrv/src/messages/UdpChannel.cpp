// The game channel put together: the handler table, the backend's view of
// the clients (the connect gate's tokens, a net id's peer, the addresses for
// the shutdown announcement, the drop of a client whose peer holds too much
// unacknowledged) with every received packet routed here, and the
// transport's UDP endpoints.

#include "messages/HandlerMapComponent.h"

#include "clients/ClientRegistry.h"
#include "clients/DropReasons.h"
#include "core/GameServer.h"
#include "transport/UdpEndpoints.h"

#include <fmt/printf.h>

#include <memory>
#include <vector>

namespace ky
{
namespace
{
class ChannelHost final : public NetBackendHost
{
public:
	explicit ChannelHost(GameServer* server) : m_server(server) {}

	bool IsConnectionTokenKnown(uint32_t tokenHash) override
	{
		return static_cast<bool>(m_server->GetClientRegistry()->GetClientByConnectionTokenHash(tokenHash));
	}

	int32_t FindPeerOfNetId(uint32_t netId) override
	{
		ClientRef client = m_server->GetClientRegistry()->GetClientByNetId(netId);
		return client ? client->GetPeer() : 0;
	}

	std::vector<net::PeerAddress> GetPeerAddresses() override
	{
		std::vector<net::PeerAddress> addresses;
		m_server->GetClientRegistry()->ForAllClients([&](const ClientRef& client) {
			if (client->GetPeer() != 0)
			{
				addresses.push_back(client->GetAddress());
			}
		});
		return addresses;
	}

	void ReceivePacket(NetPeerBase& peer, const uint8_t* data, size_t length) override
	{
		ReceivePeerPacket(m_server, peer, data, length);
	}

	void OnReliableBacklogFull(int32_t peer, uint64_t waitingBytes) override
	{
		if (ClientRef client = m_server->GetClientRegistry()->GetClientByPeer(peer))
		{
			const DropReasonRow& row = DropReasonOf(DropReason::ReliableBacklogOverflow);
			m_server->DropClientWithReason(client, std::string(row.resource), static_cast<int>(row.code),
			                               fmt::sprintf(std::string(row.text), waitingBytes));
		}
	}

private:
	GameServer* m_server;
};

const bool g_connectedToCreation = [] {
	GameServer::OnCreate().Connect([](GameServer* server) { ConnectUdpEndpoints(server); });
	return true;
}();
}

void ConnectUdpEndpoints(GameServer* server)
{
	server->SetComponent(MakeRef<HandlerMapComponent>());
	server->SetNetBackendHost(std::make_unique<ChannelHost>(server));
	ConnectUdpCommands(server);
}
}
