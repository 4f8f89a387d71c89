// The engine's attachment to its server instance: the tandem log's folder
// and its stop, the lockdown setting, the state bags with the server's
// "global" bag, the state bag targets of joining clients, and the two
// console commands.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/entities/EntityList.h"
#include "stateengine/src/entities/EntityLockdown.h"
#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/core/TandemLog.h"

#include "clients/ClientRegistry.h"
#include "core/GameModeFlags.h"
#include "core/GameServerComms.h"
#include "ResourceManager.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include "console/ConVar.h"
#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"

#include <limits>
#include <memory>

namespace ky
{
void ServerGameState::AttachToObject(ServerInstanceBase* attachedTo)
{
	instance = attachedTo;
	m_clients = instance->GetComponent<ClientRegistry>().GetRef();
	m_resources = instance->GetComponent<ResourceManager>().GetRef();
	SetTandemLogRoot(instance->GetRootPath());
	instance->OnQuitRequested.Connect([](const std::string&) { StopTandemLogWriter(); });

	auto context = instance->GetComponent<console::Context>();
	lockdownConVar = std::make_shared<ConVar<EntityLockdownMode>>(context.GetRef(), "sv_entityLockdown", ConVar_None,
	                                                              GetGlobalLockdownMode(), &globalLockdownMode);

	stateBagComponent = StateBagComponent::Create(StateBagRole::Server);
	stateBagComponent->SetGameInterface(this);
	m_resources->SetComponent(stateBagComponent);
	globalStateBag = stateBagComponent->RegisterStateBag("global", true);
	globalStateBag->SetOwningPeer(-1);

	m_clients->OnClientJoined.Connect(
	    [this](const ClientRef& client) {
		    if (!IsTandem() || !client->HasSlotId())
		    {
			    return true;
		    }
		    int slot = int(client->GetSlotId());
		    stateBagComponent->RegisterTarget(slot);
		    fwRefContainer<StateBagComponent> bags = stateBagComponent;
		    client->OnDropped.Connect(
		        [bags, slot] {
			        bags->UnregisterTarget(slot);
			        return true;
		        },
		        std::numeric_limits<int>::min());
		    return true;
	    },
	    0);

	// Registered once per process, never unregistered; they act on the
	// engine of the process at the time they run. They live in the
	// process-wide context, which every instance's console falls back to:
	// in the first instance's own context they would outlive it, and an
	// instance made after it could not reach them. Nothing reads the
	// pointers, so they are marked used: an optimised build would drop
	// them, and the leak checker would find the commands unreachable.
	console::Context* processContext = console::GetDefaultContext();
	[[gnu::used]] static auto* clearArea =
	    new ConsoleCommand(processContext, "tandem_clearArea", [](float x1, float y1, float x2, float y2) {
		    if (ServerGameState* engine = GetInstance())
		    {
			    engine->ClearArea(x1, y1, x2, y2);
		    }
	    });
	[[gnu::used]] static auto* showObjectIds = new ConsoleCommand(processContext, "tandem_showObjectIds", [] {
		if (ServerGameState* engine = GetInstance())
		{
			engine->ShowObjectIds();
		}
	});
}

void ServerGameState::ClearArea(float x1, float y1, float x2, float y2)
{
	gscomms_execute_callback_on_sync_thread([this, x1, y1, x2, y2] {
		std::vector<uint16_t> inside;
		{
			std::shared_lock lock(entityListLock);
			for (const sync::SyncEntityRef& entity : entityList)
			{
				if (entity->type == game::kServed.playerType || !entity->syncTree)
				{
					continue;
				}
				float position[3] = {9999.0f, 9999.0f, 9999.0f};
				entity->syncTree->GetPosition(position);
				if (position[0] >= x1 && position[0] < x2 && position[1] >= y1 && position[1] < y2)
				{
					inside.push_back(uint16_t(entity->objectId));
				}
			}
		}
		for (uint16_t objectId : inside)
		{
			RemoveClone({}, objectId);
		}
	});
}

void ServerGameState::ShowObjectIds()
{
	size_t used = objectIdsUsed.count();
	size_t sent = objectIdsSent.count();
	console::Printf("net", "^2GLOBAL: %d/%d object IDs used/sent (%.2f percent)^7\n", int(used), int(sent),
	                sent ? double(used) / double(sent) * 100.0 : 0.0);
	// Each client's ids are read under its dataMutex alone: granting ids
	// takes dataMutex before objectIdsLock, so holding objectIdsLock here
	// could deadlock against a grant.
	m_clients->ForAllClients([this](const ClientRef& client) {
		LockedClientData data = GetClientDataLocked(client);
		int live = 0;
		for (uint32_t id : data->objectIds)
		{
			if (GetEntityByObjectId(id))
			{
				++live;
			}
		}
		int held = int(data->objectIds.size());
		console::Printf("net", "%s^7: %d/%d object IDs used/sent (%.2f percent)\n", client->GetName(), live, held,
		                held ? double(live) / double(held) * 100.0 : 0.0);
	});
	console::Printf("net", "---------------- END OBJECT ID DUMP ----------------\n");
}
}
