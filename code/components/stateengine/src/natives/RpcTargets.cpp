/*
 * Turns a script's integer handle into a target that says what to write on the wire and which
 * client to send to, or which entity to wait on. ResolveRpcEntity tries a player's net id, then a
 * live entity, then a pending creation. Record and Recorded use the resolved target to reach the
 * getter values stored with the entity or creation, each under its own lock. NearestPlayer picks a
 * client by position instead of by handle.
 */
#include "stateengine/src/natives/RpcTargets.h"

#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/intake/RequestedCreations.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include "clients/ClientRegistry.h"
#include "stateengine/src/records/ScriptHandlePool.h"

#include <limits>

namespace ky
{
namespace
{
constexpr uint32_t kPendingEntityBit = 0x80000000;

// The creation a handle of the pool names while it is pending, or none.
std::shared_ptr<RequestedCreation> PendingCreationOf(int32_t handle, uint32_t* creationId)
{
	ScriptHandlePool& pool = GetScriptHandlePool();
	std::shared_lock lock(pool.lock);
	HandleEntry* entry = pool.EntryOfHandle(handle);
	if (!entry || entry->kind != HandleKind::RequestedCreation)
	{
		return nullptr;
	}
	*creationId = entry->key;
	// The pool lock is still held during this lookup. A null result makes ResolveRpcEntity answer
	// Nothing.
	return GetRequestedCreations().Find(entry->key);
}

ClientRef ConnectedPlayer(ServerGameState& engine, int32_t netId)
{
	ClientRegistry* clients = engine.GetClientRegistry();
	// A negative id is refused before the cast, which would turn -1 into 4294967295.
	ClientRef client = clients && netId >= 0 ? clients->GetClientByNetId(uint32_t(netId)) : ClientRef();
	return client && client->HasConnected() ? client : ClientRef();
}

RpcEntity OfEntity(const sync::SyncEntityRef& entity)
{
	RpcEntity resolved;
	resolved.found = RpcEntity::Found::Entity;
	resolved.entity = entity;
	resolved.wire = entity->objectId;
	resolved.client = entity->GetOwner();
	if (!resolved.client)
	{
		// Set only when there is no owner, so a target has either a client or an entity to wait
		// on.
		resolved.waiting = entity;
	}
	return resolved;
}
}

sync::SyncEntityRef PlayerPed(ServerGameState& engine, const ClientRef& player)
{
	sync::SyncEntityRef ped = player ? engine.GetClientData(player)->GetPlayerEntity() : sync::SyncEntityRef{};
	// A ped without a sync tree counts as none; NearestPlayer relies on this when it reads the
	// position unchecked.
	return ped && ped->syncTree ? ped : sync::SyncEntityRef{};
}

RpcEntity ResolveRpcEntity(ServerGameState& engine, int32_t handle)
{
	// Negative handles take this branch too and end as NoPlayer, not Nothing.
	if (handle < kScriptHandleBase)
	{
		sync::SyncEntityRef ped = PlayerPed(engine, ConnectedPlayer(engine, handle));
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
		resolved.creation = creation;
		// The top bit tells the two kinds of id apart in one field: creation 5 is written as
		// 0x80000005.
		resolved.wire = creationId | kPendingEntityBit;
		resolved.client = creation->client.lock();
		// The entity waited on matters only when no client is making the creation. If it has
		// gained an owner since, that owner becomes the target; if it is gone as well, both client
		// and waiting stay empty.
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

void Record(const RpcEntity& target, const std::string& getter, const RecordedValue& value)
{
	if (target.entity)
	{
		std::unique_lock lock(target.entity->clientSetsLock);
		// The map is allocated on the first recorded value, so Recorded has to accept a null one.
		if (!target.entity->recordedValues)
		{
			target.entity->recordedValues = std::make_unique<RecordedValues>();
		}
		target.entity->recordedValues->insert_or_assign(getter, value);
	}
	else if (target.creation)
	{
		std::lock_guard lock(target.creation->recordedLock);
		target.creation->recorded.insert_or_assign(getter, value);
	}
}

std::optional<RecordedValue> Recorded(const RpcEntity& target, const std::string& getter)
{
	if (target.entity)
	{
		std::shared_lock lock(target.entity->clientSetsLock);
		const RecordedValues* values = target.entity->recordedValues.get();
		if (!values)
		{
			return std::nullopt;
		}
		auto it = values->find(getter);
		// The value is copied out while the lock is held, so the caller keeps no reference into
		// the map.
		return it != values->end() ? std::optional(it->second) : std::nullopt;
	}
	if (target.creation)
	{
		std::lock_guard lock(target.creation->recordedLock);
		auto it = target.creation->recorded.find(getter);
		return it != target.creation->recorded.end() ? std::optional(it->second) : std::nullopt;
	}
	return std::nullopt;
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
		// Players without a ped share this largest finite distance, so among themselves the lowest
		// net id wins.
		float distance = std::numeric_limits<float>::max();
		if (sync::SyncEntityRef ped = PlayerPed(engine, client))
		{
			float at[3];
			ped->syncTree->GetPosition(at);
			float dx = at[0] - point[0], dy = at[1] - point[1], dz = at[2] - point[2];
			// The squared distance orders players the same way without a root: offsets 3, 4, 0
			// give 25.
			distance = dx * dx + dy * dy + dz * dz;
		}
		// The first connected client is taken whatever its distance; the net id breaks ties, so
		// the order of the walk does not decide them.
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
