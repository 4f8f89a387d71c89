// The engine's parts, made and destroyed here, above the subsystems that
// define them: the engine's header holds them through pointers, so only this
// file needs each part's whole type. The last engine made is the one the
// trees look other entities up in.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/arrays/ArrayHandlers.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/core/TandemLog.h"
#include "stateengine/src/entities/EntityList.h"
#include "stateengine/src/entities/GridFocus.h"
#include "stateengine/src/entities/OwnerNetIds.h"
#include "stateengine/src/entities/RequestControlFilter.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/tick/PassBytes.h"
#include "stateengine/src/tick/RelevancyCandidate.h"

#include "clients/Client.h"
#include "StateBagComponent.h"
#include "console/ConVar.h"

#include <atomic>
#include <memory>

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
}
