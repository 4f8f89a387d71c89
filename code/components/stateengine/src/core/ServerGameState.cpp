/*
 * Bridges clients, entities, script handles and state bags for the engine. Per-client data is made
 * on demand by GetClientData, which also connects the client's drop to HandleClientDrop on the
 * sync thread. Entities are found through weak references in entitiesById, and the script handle
 * look-up ends in that same table by object id. Work that touches the world grid or engine
 * clean-up is passed to the sync thread, while state bag tasks go to the main loop.
 */
#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/core/GameStateClientData.h"

#include "clients/ClientRegistry.h"
#include "core/GameModeFlags.h"
#include "core/GameServerComms.h"
#include "Hashing.h"
#include "ResourceManager.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/core/TandemLog.h"
#include "stateengine/src/records/ScriptHandlePool.h"

#include "console/ConVar.h"
#include "console/Console.h"

#include <fmt/printf.h>
#include <msgpack.hpp>

namespace ky
{
std::string ScriptHandlePayload(int32_t handle)
{
	msgpack::sbuffer payload(8192);
	msgpack::packer packer(payload);
	packer.pack_array(1);
	// The cast packs the handle as unsigned, so a handle of -1 would travel as 4294967295.
	packer.pack(uint32_t(handle));
	return std::string(payload.data(), payload.size());
}

ServerGameState* GetServerGameState(ServerInstanceBase* instance)
{
	return instance->HasComponent<ServerGameState>() ? instance->GetComponent<ServerGameState>().GetRef() : nullptr;
}

sync::SyncEntityRef ServerGameState::GetEntityByObjectId(uint32_t objectId)
{
	if (objectId >= kInvalidObjectId)
	{
		return {};
	}
	// The weak reference is locked under the table's lock, so a slot cannot be rewritten while it
	// is read; an expired one gives an empty reference.
	std::shared_lock lock(entitiesByIdLock);
	return entitiesById[objectId].lock();
}

std::shared_ptr<GameStateClientData> ServerGameState::GetClientData(const ClientRef& client)
{
	// A client's data, once made, stays until the client goes: only the
	// first call takes the creation lock, which every pass's many look-ups
	// would otherwise take in turn.
	if (auto existing = client->GetSyncData())
	{
		return existing;
	}
	auto creation = client->AcquireSyncDataCreationLock();
	// Another thread may have made the data while this one waited for the creation lock, so the
	// check is repeated; without it two callers could end up with different data objects.
	if (auto existing = client->GetSyncData())
	{
		return existing;
	}
	auto data = std::make_shared<GameStateClientData>();
	data->client = ClientWeakRef(client);
	// A net id of 0xFFFF or above is not usable in a bag name, so "player:%d" has to wait until a
	// real id is assigned.
	if (client->GetNetId() < 0xFFFF)
	{
		MakePlayerBag(client, data);
	}
	else
	{
		// The callback is stored on the client itself, so a strong reference here would form a
		// cycle and keep both client and data alive.
		ClientWeakRef weakClient(client);
		std::weak_ptr<GameStateClientData> weakData = data;
		client->OnNetIdAssigned.Connect(
		    [this, weakClient, weakData](uint32_t) {
			    ClientRef self = weakClient.lock();
			    auto selfData = weakData.lock();
			    if (self && selfData && self->GetNetId() < 0xFFFF)
			    {
				    MakePlayerBag(self, selfData);
			    }
			    return true;
		    },
		    0);
	}
	client->SetSyncData(data);

	ClientWeakRef weakClient(client);
	client->OnDropped.Connect(
	    [this, weakClient] {
		    if (ClientRef self = weakClient.lock())
		    {
			    // The ids are copied at the moment of the drop and the task holds the client
			    // strongly, so the clean-up still has all three when it runs on the sync thread.
			    uint32_t netId = self->GetNetId();
			    uint32_t slotId = self->GetSlotId();
			    gscomms_execute_callback_on_sync_thread(
			        [this, self, netId, slotId] { HandleClientDrop(self, netId, slotId); });
		    }
		    return true;
	    },
	    0);
	return data;
}

void ServerGameState::MakePlayerBag(const ClientRef& client, const std::shared_ptr<GameStateClientData>& data)
{
	if (!stateBagComponent)
	{
		return;
	}
	auto bag = stateBagComponent->RegisterStateBag(fmt::sprintf("player:%d", client->GetNetId()));
	if (IsBigMode())
	{
		bag->AddRoutingTarget(int(client->GetSlotId()));
	}
	bag->SetOwningPeer(int(client->GetSlotId()));
	// The bag is registered and set up before dataMutex is taken; the lock covers only the
	// assignment.
	std::lock_guard lock(data->dataMutex);
	data->playerBag = std::move(bag);
}

GameStateClientData& ServerGameState::ClientDataOf(const ClientRef& client)
{
	if (GameStateClientData* data = client->SyncDataPointer())
	{
		return *data;
	}
	return *GetClientData(client);
}

LockedClientData ServerGameState::GetClientDataLocked(const ClientRef& client)
{
	auto data = GetClientData(client);
	std::unique_lock lock(data->dataMutex);
	// The data travels with the lock because the mutex lives inside it.
	return {std::move(data), std::move(lock)};
}

int32_t ServerGameState::MakeScriptHandle(const sync::SyncEntityRef& entity)
{
	ScriptHandlePool& pool = GetScriptHandlePool();
	// Held to the end, so two callers cannot each allocate a handle for one entity. The order is
	// clientSetsLock first, then the pool's lock.
	std::unique_lock sets(entity->clientSetsLock);
	if (!entity->handleEntry)
	{
		std::shared_lock lock(pool.lock);
		for (int32_t slot = 0; slot < pool.SlotCount(); ++slot)
		{
			if (pool.IsFree(slot))
			{
				continue;
			}
			HandleEntry* entry = pool.GetEntry(slot);
			// An entry with this object id but no record attached is adopted: if one with key 42
			// exists, entity 42 takes it and keeps its handle value instead of getting a second
			// one.
			if (entry->kind == HandleKind::Entity && !entry->entity && entry->key == entity->objectId)
			{
				entry->entity = entity.get();
				entity->handleEntry = entry;
				break;
			}
		}
	}
	if (!entity->handleEntry)
	{
		// This exclusive lock ends with the block, before the shared lock below; a shared mutex
		// must not be locked twice by one thread.
		std::unique_lock lock(pool.lock);
		HandleEntry* entry = pool.Allocate();
		if (!entry)
		{
			return 0;
		}
		*entry = HandleEntry{HandleKind::Entity, entity->objectId, entity.get()};
		entity->handleEntry = entry;
	}
	std::shared_lock lock(pool.lock);
	return pool.HandleOf(pool.IndexOf(entity->handleEntry));
}

sync::SyncEntityRef ServerGameState::GetEntityByHandle(int32_t handle)
{
	ScriptHandlePool& pool = GetScriptHandlePool();
	std::shared_lock lock(pool.lock);
	HandleEntry* entry = pool.EntryOfHandle(handle);
	if (!entry || entry->kind != HandleKind::Entity)
	{
		return {};
	}
	// The look-up goes by object id, not by the entry's raw pointer, so the caller gets a counted
	// reference or an empty one. The pool's lock is still held while entitiesByIdLock is taken.
	return GetEntityByObjectId(entry->key);
}

uint32_t ServerGameState::GetClientRoutingBucket(const ClientRef& client)
{
	auto data = GetClientData(client);
	std::lock_guard lock(data->dataMutex);
	return uint32_t(data->routingBucket);
}

void ServerGameState::SetClientRoutingBucket(const ClientRef& client, int32_t bucket)
{
	// The world grid and the array handlers of the bucket are read on svSync,
	// so the move happens there.
	gscomms_execute_callback_on_sync_thread([this, client, bucket] {
		// This must precede the bucket change, since the client has to leave the grid of the
		// bucket it is still in.
		RemoveClientFromWorld(client);
		auto data = GetClientData(client);
		{
			std::lock_guard lock(data->dataMutex);
			data->routingBucket = bucket;
		}
		if (sync::SyncEntityRef player = data->GetPlayerEntity())
		{
			player->routingBucket = bucket;
		}
	});
}


bool ServerGameState::SetEntityStateBag(uint32_t objectId, const std::function<std::shared_ptr<StateBag>()>& creator)
{
	sync::SyncEntityRef entity = GetEntityByObjectId(objectId);
	if (!entity)
	{
		return false;
	}
	bool hadBag;
	{
		std::shared_lock lock(entity->stateBagLock);
		hadBag = entity->stateBag != nullptr;
	}
	if (hadBag)
	{
		console::PrintWarning("stategta5",
		                      "Creating a new state bag while there's already a state bag on this entity, please "
		                      "report this.\n");
	}
	// The creator runs with no stateBagLock held. If it returns null, the entity's bag is cleared,
	// the flag becomes false and the result is still true.
	auto bag = creator();
	std::unique_lock lock(entity->stateBagLock);
	entity->stateBag = std::move(bag);
	entity->hasStateBag.store(entity->stateBag != nullptr, std::memory_order_release);
	return true;
}

void ServerGameState::DropClient(const ClientRef& client, const std::string& reason)
{
	links.dropClient(client, reason);
}

void ServerGameState::SendPacket(int peer, std::string_view data)
{
	SendStateBagPacket(m_clients, peer, data);
}

void ServerGameState::QueueTask(const std::function<void()>& task)
{
	gscomms_execute_callback_on_main_loop_thread(task);
}
}
