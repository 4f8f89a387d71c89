/*
 * Carries client data into the player rows by two routes: event handlers follow a client from
 * "CONNECTING" to "LOADING" and finally remove its row, while the refresh passes copy figures and
 * positions. The entity pass sets the last state, "SPAWNED".
 */
#include "PlayerListFeed.h"

#include "PlayerList.h"

#include "clients/ClientRegistry.h"
#include "core/ServerGameStatePublic.h"

#include <vector>

namespace ky
{
void TrackClients(ClientRegistry& registry, PlayerRows& rows, Client::RecvMetricsCallback countIncoming,
                  Client::SendMetricsCallback countOutgoing)
{
	registry.OnClientMade.Connect([&rows, countIncoming, countOutgoing](const ClientRef& client) {
		// Makes the row before the metrics callbacks are installed, since counting skips a client
		// without one.
		rows.SetState(client->GetGuid(), "CONNECTING");
		client->SetNetworkMetricsRecvCallback(countIncoming);
		client->SetNetworkMetricsSendCallback(countOutgoing);
		// Captures the GUID and not the client: a counted reference held by the client's own event
		// would keep the client alive.
		client->OnDropped.Connect([&rows, guid = client->GetGuid()] {
			rows.Remove(guid);
			return true;
		});
		return true;
	});
	registry.OnClientJoined.Connect([&rows](const ClientRef& client) {
		rows.SetState(client->GetGuid(), "LOADING");
		return true;
	});
}

void RefreshClientFigures(ClientRegistry& registry, PlayerRows& rows)
{
	// The collected references keep the clients alive once the registry's pass is over.
	std::vector<ClientRef> clients;
	registry.ForAllClients([&clients](const ClientRef& client) { clients.push_back(client); });
	for (const ClientRef& client : clients)
	{
		rows.Update(client->GetGuid(),
		            PlayerFigures{client->GetNetId(), client->GetName(), client->GetSecondsOnline(), client->GetPing()});
	}
}

void NotePlayerEntity(sync::Entity& entity, PlayerRows& rows)
{
	ClientRef owner = entity.GetOwner();
	if (owner && entity.IsPlayer())
	{
		float position[3];
		entity.GetPosition(position);
		rows.SetSpawned(owner->GetGuid(), position);
	}
}
}
