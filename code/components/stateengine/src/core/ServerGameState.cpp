#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/entities/EntityLockdown.h"
#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/arrays/ArrayHandlers.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/entities/EntityList.h"
#include "stateengine/src/entities/GridFocus.h"
#include "stateengine/src/entities/OwnerNetIds.h"
#include "stateengine/src/entities/RequestControlFilter.h"
#include "stateengine/src/tick/PassBytes.h"
#include "stateengine/src/tick/RelevancyCandidate.h"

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
namespace
{
std::atomic<ServerGameState*> g_gameState{nullptr};

// The trees reach other entities (a ped's vehicle, a reference entity) by
// object id through this lookup; the result shares the entity's lifetime.
std::shared_ptr<sync::SyncEntityState> LookUpForTrees(uint32_t objectId)
{
	ServerGameState* engine = g_gameState.load();
	sync::SyncEntityRef entity = engine ? engine->GetEntityByObjectId(objectId) : sync::SyncEntityRef();
	if (!entity)
	{
		return {};
	}
	auto holder = std::make_shared<sync::SyncEntityRef>(std::move(entity));
	return std::shared_ptr<sync::SyncEntityState>(holder, holder->get());
}

constexpr std::string_view kPopulationTypeTexts[] = {
	"POPTYPE_UNKNOWN", "POPTYPE_RANDOM_PERMANENT", "POPTYPE_RANDOM_PARKED", "POPTYPE_RANDOM_PATROL",
	"POPTYPE_RANDOM_SCENARIO", "POPTYPE_RANDOM_AMBIENT", "POPTYPE_PERMANENT", "POPTYPE_MISSION",
	"POPTYPE_REPLAY", "POPTYPE_CACHE", "POPTYPE_TOOL",
};

class EntityImpl final : public sync::Entity
{
public:
	explicit EntityImpl(sync::SyncEntityRef entity) : m_entity(std::move(entity)) {}

	bool IsPlayer() override { return m_entity->type == game::kServed.playerType; }
	ClientRef GetOwner() override { return m_entity->GetOwner(); }

	void GetPosition(float position[3]) override
	{
		position[0] = position[1] = position[2] = 0.0f;
		if (m_entity->syncTree)
		{
			m_entity->syncTree->GetPosition(position);
		}
	}

	uint32_t GetId() override { return m_entity->objectId; }

	std::string GetPopType() override
	{
		uint32_t type = 0;
		if (m_entity->syncTree)
		{
			m_entity->syncTree->GetPopulationType(type);
		}
		return type < std::size(kPopulationTypeTexts) ? std::string(kPopulationTypeTexts[type]) : std::string();
	}

	uint32_t GetModel() override
	{
		uint32_t model = 0;
		if (m_entity->syncTree)
		{
			m_entity->syncTree->GetModelHash(model);
		}
		return model;
	}

	std::string GetType() override
	{
		return std::string(game::kServed.entityTypeName(m_entity->type));
	}

private:
	sync::SyncEntityRef m_entity;
};
}

std::string ScriptHandlePayload(int32_t handle)
{
	msgpack::sbuffer payload(8192);
	msgpack::packer packer(payload);
	packer.pack_array(1);
	packer.pack(uint32_t(handle));
	return std::string(payload.data(), payload.size());
}

ServerGameState::ServerGameState()
	: passOutputBytes(std::make_unique<ThreadPassBytes>()), entitiesById(kInvalidObjectId),
	  entityLists(std::make_unique<EntityLists>()), entityList(entityLists->all), pedList(entityLists->peds),
	  controlWarnings(std::make_unique<ControlWarningThrottle>()), m_ownerNetIds(std::make_unique<OwnerNetIds>())
{
	links.hasLivePeer = [](const ClientRef& client) { return client->GetPing() != -1; };
	links.dropClient = [](const ClientRef& client, const std::string& reason) {
		TraceTandem("no game server to drop client %d: %s\n", client->GetNetId(), reason);
	};
	g_gameState.store(this);
	sync::SetEntityLookup(&LookUpForTrees);
}

ServerGameState::~ServerGameState()
{
	ServerGameState* self = this;
	if (g_gameState.compare_exchange_strong(self, nullptr))
	{
		sync::SetEntityLookup(nullptr);
	}
	pedList.clear();
	entityList.clear();
	entitiesById.clear();
	lockdownConVar.reset();
	globalStateBag.reset();
	stateBagComponent = {};
}

ServerGameState* ServerGameState::GetInstance()
{
	return g_gameState.load();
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
	std::shared_lock lock(entitiesByIdLock);
	return entitiesById[objectId].lock();
}

void ServerGameState::InsertIntoEntityList(const sync::SyncEntityRef& entity)
{
	entityList.insert(entity);
	if (game::kServed.TracksSeat(entity->type))
	{
		pedList.insert(entity);
	}
}

void ServerGameState::EraseFromEntityList(const sync::SyncEntityRef& entity)
{
	entityList.erase(entity);
	pedList.erase(entity);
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
	if (auto existing = client->GetSyncData())
	{
		return existing;
	}
	auto data = std::make_shared<GameStateClientData>();
	data->client = ClientWeakRef(client);
	if (client->GetNetId() < 0xFFFF)
	{
		MakePlayerBag(client, data);
	}
	else
	{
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
	return {std::move(data), std::move(lock)};
}

int32_t ServerGameState::MakeScriptHandle(const sync::SyncEntityRef& entity)
{
	ScriptHandlePool& pool = GetScriptHandlePool();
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
	return GetEntityByObjectId(entry->key);
}

// svMain asks this of every client in every frame: the data is reached
// without a count or the client's lock, whose lines the world pass reads.
int ServerGameState::GetEntityLockdownMode(const ClientRef& client)
{
	int32_t bucket = ClientDataOf(client).routingBucket;
	std::shared_lock lock(bucketSettingsLock);
	auto it = bucketSettings.find(bucket);
	if (it != bucketSettings.end())
	{
		if (it->second.populationDisabled)
		{
			return int(EntityLockdownMode::Strict);
		}
		if (it->second.lockdownOverride)
		{
			return int(*it->second.lockdownOverride);
		}
	}
	return int(GetGlobalLockdownMode());
}

EntityLockdownMode ServerGameState::CreationLockdownMode(int32_t bucket)
{
	auto it = bucketSettings.find(bucket);
	if (it != bucketSettings.end() && it->second.lockdownOverride)
	{
		return *it->second.lockdownOverride;
	}
	return GetGlobalLockdownMode();
}

void ServerGameState::SetBucketLockdownMode(int32_t bucket, std::string_view mode)
{
	if (auto parsed = ParseLockdownScriptText(mode))
	{
		std::unique_lock lock(bucketSettingsLock);
		bucketSettings[bucket].lockdownOverride = *parsed;
	}
}

void ServerGameState::SetBucketPopulationEnabled(int32_t bucket, bool enabled)
{
	std::unique_lock lock(bucketSettingsLock);
	bucketSettings[bucket].populationDisabled = !enabled;
}

void ServerGameState::SetGlobalLockdownMode(std::string_view mode)
{
	if (auto parsed = ParseLockdownScriptText(mode))
	{
		std::atomic_ref(globalLockdownMode).store(*parsed);
	}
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

void ServerGameState::ForAllEntities(const std::function<void(sync::Entity*)>& f)
{
	std::shared_lock lock(entityListLock);
	for (const sync::SyncEntityRef& entity : entityList)
	{
		EntityImpl view(entity);
		f(&view);
	}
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
