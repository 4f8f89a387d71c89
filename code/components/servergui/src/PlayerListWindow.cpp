// The "Player List" tool window: rows made from the client registry's
// events, refreshed from the registry and the entity state at most every
// 500 ms while the window is drawn, and each client's metrics callbacks
// feeding its row's graph while the window is shown.

#include "PlayerList.h"
#include "PlayerListFeed.h"
#include "ServerGuiWindow.h"

#include "clients/Client.h"
#include "clients/ClientRegistry.h"
#include "InitFunction.h"
#include "ServerClock.h"
#include "core/ServerGameStatePublic.h"
#include "ServerInstanceBase.h"

#include <imgui.h>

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
	RefreshClientFigures(*registry, GetPlayerRows());
	gameState->ForAllEntities([](sync::Entity* entity) { NotePlayerEntity(*entity, GetPlayerRows()); });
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

InitFunction g_trackClients([] {
	ServerInstanceBase::OnServerCreate.Connect([](ServerInstanceBase* instance) {
		TrackClients(*instance->GetComponent<ClientRegistry>(), GetPlayerRows(), &CountIncoming, &CountOutgoing);
		return true;
	});
});
}
}
