/*
 * Resolves the number a script uses for an entity into the id written on the wire and the client
 * that should receive the call. Numbers below kScriptHandleBase are taken as player net ids and
 * lead to that player's ped; the rest are tried as live entities, then as creations still pending.
 * When an entity has no owner, the result carries its record in place of a client.
 */
#include "stategta5/src/engine/natives/RpcTargets.h"

#include "stategta5/src/engine/core/GameStateClientData.h"
#include "stategta5/src/engine/core/ServerGameState.h"
#include "stategta5/src/engine/intake/RequestedCreations.h"
#include "stategta5/src/sync/SyncTreeBase.h"

#include "clients/ClientRegistry.h"
#include "stategta5/src/records/ScriptHandlePool.h"

#include <limits>

namespace ky
{
namespace
{
constexpr uint32_t kPendingEntityBit = 0x80000000;

sync::SyncEntityRef PedOf(ServerGameState& engine, const ClientRef& client)
{
	// A ped without a sync tree counts as no ped, so callers may read through syncTree unchecked.
	sync::SyncEntityRef ped = engine.GetClientData(client)->GetPlayerEntity();
	return ped && ped->syncTree ? ped : sync::SyncEntityRef{};
}

// The creation a handle of the pool names while it is pending, or none.
std::shared_ptr<RequestedCreation> PendingCreationOf(int32_t handle, uint32_t* creationId)
{
	ScriptHandlePool& pool = GetScriptHandlePool();
	// Held until the return, so kind and key are read from the same state of the entry.
	std::shared_lock lock(pool.lock);
	HandleEntry* entry = pool.EntryOfHandle(handle);
	if (!entry || entry->kind != HandleKind::RequestedCreation)
	{
		return nullptr;
	}
	*creationId = entry->key;
	return GetRequestedCreations().Find(entry->key);
}

ClientRef ConnectedPlayer(ServerGameState& engine, int32_t netId)
{
	ClientRegistry* clients = engine.GetClientRegistry();
	// The sign is tested before the cast: -1 would otherwise be looked up as net id 4294967295.
	ClientRef client = clients && netId >= 0 ? clients->GetClientByNetId(uint32_t(netId)) : ClientRef();
	return client && client->HasConnected() ? client : ClientRef();
}

RpcEntity OfEntity(const sync::SyncEntityRef& entity)
{
	RpcEntity resolved;
	resolved.found = RpcEntity::Found::Entity;
	resolved.wire = entity->objectId;
	resolved.client = entity->GetOwner();
	if (!resolved.client)
	{
		resolved.waiting = entity;
	}
	return resolved;
}
}

RpcEntity ResolveRpcEntity(ServerGameState& engine, int32_t handle)
{
	if (handle < kScriptHandleBase)
	{
		ClientRef player = ConnectedPlayer(engine, handle);
		sync::SyncEntityRef ped = player ? PedOf(engine, player) : sync::SyncEntityRef{};
		RpcEntity absent;
		absent.found = RpcEntity::Found::NoPlayer;
		return ped ? OfEntity(ped) : absent;
	}
	if (sync::SyncEntityRef entity = engine.GetEntityByHandle(handle); entity && entity->syncTree)
	{
		return OfEntity(entity);
	}
	uint32_t creationId = 0;
	if (std::shared_ptr<RequestedCreation> creation = PendingCreationOf(handle, &creationId))
	{
		RpcEntity resolved;
		resolved.found = RpcEntity::Found::PendingCreation;
		// Creation id 5 goes out as 0x80000005.
		resolved.wire = creationId | kPendingEntityBit;
		resolved.client = creation->client.lock();
		// The entity waited on matters only while the creation has no live client; its owner then
		// stands in, or the entity itself is handed back if it has none.
		sync::SyncEntityRef on = resolved.client ? sync::SyncEntityRef{} : creation->waitingOn.lock();
		if (on)
		{
			resolved.client = on->GetOwner();
			resolved.waiting = resolved.client ? sync::SyncEntityRef{} : on;
		}
		return resolved;
	}
	return RpcEntity{};
}

std::optional<int32_t> RecordKeyOf(ServerGameState& engine, int32_t handle)
{
	// Returned without a lookup, so a result does not prove that the entity exists. A player's net
	// id becomes its ped's handle, giving both the same key.
	if (handle >= kScriptHandleBase)
	{
		return handle;
	}
	ClientRef player = ConnectedPlayer(engine, handle);
	sync::SyncEntityRef ped = player ? PedOf(engine, player) : sync::SyncEntityRef{};
	return ped ? std::optional(engine.MakeScriptHandle(ped)) : std::nullopt;
}

ClientRef NearestPlayer(ServerGameState& engine, const float (&point)[3])
{
	ClientRegistry* clients = engine.GetClientRegistry();
	ClientRef nearest;
	float nearestDistance = std::numeric_limits<float>::infinity();
	if (!clients)
	{
		return nearest;
	}
	clients->ForAllClients([&](const ClientRef& client) {
		if (!client->HasConnected())
		{
			return;
		}
		// A client without a ped ranks behind those with one, yet can still be picked when nobody
		// has a ped. Equal distances go to the lower net id, so the order of the walk does not
		// matter.
		float distance = std::numeric_limits<float>::max();
		if (sync::SyncEntityRef ped = PedOf(engine, client))
		{
			float at[3];
			ped->syncTree->GetPosition(at);
			float dx = at[0] - point[0], dy = at[1] - point[1], dz = at[2] - point[2];
			distance = dx * dx + dy * dy + dz * dz;
		}
		if (!nearest || distance < nearestDistance ||
		    (distance == nearestDistance && client->GetNetId() < nearest->GetNetId()))
		{
			nearest = client;
			nearestDistance = distance;
		}
	});
	return nearest;
}
}
