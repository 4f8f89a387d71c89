// The end of an entity's life: the removal request marks it, the world tick
// finalizes it ("entityRemoved" on svMain, then the clean-up on svSync); and
// the server's own creations from a ready sync tree.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/entities/EntityList.h"
#include "stateengine/src/core/TandemLog.h"

#include "core/GameModeFlags.h"
#include "core/GameServerComms.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include <cstdlib>

namespace ky
{
void ServerGameState::RemoveClone(const ClientRef& client, uint16_t objectId)
{
	TraceTandem("%s: removing object %d %d\n", "RemoveClone", client ? int(client->GetNetId()) : 0, objectId);
	if (sync::SyncEntityRef entity = GetEntityByObjectId(objectId))
	{
		entity->deleting = true;
	}
}

void ServerGameState::FinalizeClone(const ClientRef&, const sync::SyncEntityRef& entity, uint16_t objectId,
                                    const std::string& reason)
{
	sync::SyncEntityRef current = GetEntityByObjectId(objectId);
	if (!current || current != entity || entity->finalizing)
	{
		return;
	}
	entity->finalizing = true;
	TraceTandem("%s: finalizing object %d (for reason %s)\n", "FinalizeClone", objectId, reason);

	gscomms_execute_callback_on_main_thread(
	    [this, entity, objectId] {
		    if (m_resources)
		    {
			    m_resources->GetComponent<ResourceEventManagerComponent>()->TriggerEvent(
			        "entityRemoved", ScriptHandlePayload(MakeScriptHandle(entity)), "", nullptr);
		    }
		    gscomms_execute_callback_on_sync_thread([this, entity, objectId] { CleanUpFinalizedEntity(entity, objectId); });
	    },
	    false);
}

void ServerGameState::CleanUpFinalizedEntity(const sync::SyncEntityRef& entity, uint16_t objectId)
{
	{
		std::unique_lock lock(entitiesByIdLock);
		entitiesById[objectId] = {};
	}
	bool stolen;
	{
		std::unique_lock lock(objectIdsLock);
		objectIdsUsed.reset(objectId);
		stolen = objectIdsStolen.test(objectId);
		if (stolen)
		{
			objectIdsStolen.reset(objectId);
			objectIdsSent.reset(objectId);
		}
	}
	if (stolen)
	{
		if (ClientRef owner = entity->GetOwner())
		{
			LockedClientData data = GetClientDataLocked(owner);
			data->objectIds.erase(objectId);
		}
	}
	std::unique_lock lock(entityListLock);
	EraseFromEntityList(entity);
}

sync::SyncEntityRef ServerGameState::CreateEntityFromTree(int32_t type, const std::shared_ptr<sync::SyncTreeBase>& tree)
{
	uint32_t id = HighestGrantableObjectId();
	{
		std::unique_lock lock(objectIdsLock);
		while (id > 0 && (objectIdsSent.test(id) || objectIdsUsed.test(id)))
		{
			--id;
		}
		if (id == 0)
		{
			// Every id is taken; 0 is never a valid entity id to hand out.
			return {};
		}
		objectIdsSent.set(id);
		objectIdsUsed.set(id);
		objectIdsStolen.set(id);
	}
	uint64_t now = uint64_t(msec().count());
	auto entity = sync::SyncEntityRef::Make();
	entity->type = type;
	entity->frameIndex = worldFrame.load();
	entity->lastFrameUpdate = 0;
	entity->objectId = id;
	entity->uniqifier = uint16_t(std::rand());
	entity->creationToken = uint32_t(now);
	entity->createdAt = now;
	entity->timestamp = uint32_t(now);
	entity->passedFilter = true;
	entity->syncTree = tree;
	{
		std::unique_lock lock(entityListLock);
		// Read under the lock, as the ownership pass's oldest receipt
		// needs: a pass that did not see the entity read its clock earlier.
		entity->lastReceivedAt = uint64_t(msec().count());
		InsertIntoEntityList(entity);
	}
	{
		std::unique_lock lock(entitiesByIdLock);
		entitiesById[id] = sync::SyncEntityWeakRef(entity);
	}
	return entity;
}
}
