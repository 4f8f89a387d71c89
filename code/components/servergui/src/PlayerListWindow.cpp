// The "Player List" tool window: rows made from the client registry's
// events, refreshed from the registry and the entity state at most every
// 500 ms while the window is drawn, and each client's metrics callbacks
// feeding its row's graph while the window is shown.

#include "PlayerList.h"
#include "ServerGuiWindow.h"

#include "Client.h"
#include "ClientRegistry.h"
#include "InitFunction.h"
#include "ServerClock.h"
#include "ServerGameStatePublic.h"
#include "ServerInstanceBase.h"

#include <imgui.h>

#include <vector>

namespace ky
{
namespace
{
constexpr int64_t kRefreshMs = 500;

void DrawPlayerList(ServerInstanceBase* instance);

ServerGuiWindow g_playerListWindow("svplayerlist", "Player List", ImGuiWindowFlags_NoCollapse, &DrawPlayerList);

void CountIncoming(Client* client, uint32_t, net::Buffer& buffer)
{
	if (g_playerListWindow.IsVisible())
	{
		GetPlayerRows().Count(client->GetGuid(), Direction::Incoming, buffer.GetData());
	}
}

void CountOutgoing(Client* client, int, const net::Buffer& buffer, NetPacketType)
{
	if (g_playerListWindow.IsVisible())
	{
		GetPlayerRows().Count(client->GetGuid(), Direction::Outgoing, buffer.GetData());
	}
}

void Refresh(ServerInstanceBase* instance)
{
	fwRefContainer<ClientRegistry> registry = instance->GetComponent<ClientRegistry>();
	fwRefContainer<ServerGameStatePublic> gameState = instance->GetComponent<ServerGameStatePublic>();
	PlayerRows& rows = GetPlayerRows();

	std::vector<ClientRef> clients;
	registry->ForAllClients([&clients](const ClientRef& client) { clients.push_back(client); });
	for (const ClientRef& client : clients)
	{
		rows.Update(client->GetGuid(),
		            PlayerFigures{client->GetNetId(), client->GetName(), client->GetSecondsOnline(), client->GetPing()});
	}
	clients.clear();

	gameState->ForAllEntities([&rows](sync::Entity* entity) {
		ClientRef owner = entity->GetOwner();
		if (owner && entity->IsPlayer())
		{
			float position[3];
			entity->GetPosition(position);
			rows.SetSpawned(owner->GetGuid(), position);
		}
	});
}

// GUI thread only.
int64_t g_lastRefresh = -1;

void DrawPlayerList(ServerInstanceBase* instance)
{
	int64_t now = msec().count();
	if (g_lastRefresh < 0)
	{
		g_lastRefresh = now;
	}
	else if (now - g_lastRefresh >= kRefreshMs)
	{
		Refresh(instance);
		g_lastRefresh = msec().count();
	}
	GetPlayerRows().DrawTable();
}

void TrackClients(ServerInstanceBase* instance)
{
	fwRefContainer<ClientRegistry> registry = instance->GetComponent<ClientRegistry>();
	registry->OnClientMade.Connect([](const ClientRef& client) {
		GetPlayerRows().SetState(client->GetGuid(), "CONNECTING");
		client->SetNetworkMetricsRecvCallback(&CountIncoming);
		client->SetNetworkMetricsSendCallback(&CountOutgoing);
		client->OnDropped.Connect([guid = client->GetGuid()] {
			GetPlayerRows().Remove(guid);
			return true;
		});
		return true;
	});
	registry->OnClientJoined.Connect([](const ClientRef& client) {
		GetPlayerRows().SetState(client->GetGuid(), "LOADING");
		return true;
	});
}

InitFunction g_trackClients([] {
	ServerInstanceBase::OnServerCreate.Connect([](ServerInstanceBase* instance) {
		TrackClients(instance);
		return true;
	});
});
}
}
