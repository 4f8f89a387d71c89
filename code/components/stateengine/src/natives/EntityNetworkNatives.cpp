// The natives that name entities across the network: whether a script
// handle is live, an entity's net id (its object id) and back, its owner and
// first owner, its state bag and its relevancy radius, and a player's own
// entity and radius. Without entity sync the world holds no entity, so the
// lookups find none. A handle that names no entity fails as every entity
// native does; a net id or bag name that names none gives 0.

#include "stateengine/src/natives/EntityArgument.h"
#include "stateengine/src/natives/EntityReaders.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/core/ServerGameState.h"
#include "scripting/PlayerArgument.h"
#include "scripting/StateBagName.h"

#include "clients/ClientRegistry.h"
#include "ScriptContext.h"
#include "ScriptEngine.h"
#include "ScriptWarnings.h"

#include <fmt/printf.h>

#include <cmath>

namespace ky
{
namespace
{
ServerGameState* Engine()
{
	return ServerGameState::GetInstance();
}

int32_t NetIdOf(const ClientRef& client)
{
	return client ? static_cast<int32_t>(client->GetNetId()) : -1;
}

void DoesEntityExist(ScriptContext& context)
{
	ServerGameState* engine = Engine();
	sync::SyncEntityRef entity = engine ? engine->GetEntityByHandle(EntityHandleArgument(context, 0)) : sync::SyncEntityRef();
	context.SetResult(entity && entity->syncTree != nullptr);
}

int32_t HandleOfObject(uint32_t objectId)
{
	ServerGameState* engine = Engine();
	sync::SyncEntityRef entity = engine ? engine->GetEntityByObjectId(objectId) : sync::SyncEntityRef();
	return entity && entity->syncTree ? engine->MakeScriptHandle(entity) : 0;
}

void NetworkGetEntityFromNetworkId(ScriptContext& context)
{
	context.SetResult(HandleOfObject(context.GetArgument<uint32_t>(0) & 0xFFFF));
}

void NetworkGetNetworkIdFromEntity(ScriptContext& context)
{
	context.SetResult(static_cast<int32_t>(LiveEntityArgument(Engine(), context, 0)->objectId));
}

void NetworkGetEntityOwner(ScriptContext& context)
{
	context.SetResult(NetIdOf(LiveEntityArgument(Engine(), context, 0)->GetOwner()));
}

void NetworkGetFirstEntityOwner(ScriptContext& context)
{
	sync::SyncEntityRef entity = LiveEntityArgument(Engine(), context, 0);
	std::shared_lock lock(entity->ownerLock);
	context.SetResult(NetIdOf(entity->firstOwner.lock()));
}

void EnsureEntityStateBag(ScriptContext& context)
{
	ServerGameState* engine = Engine();
	sync::SyncEntityRef entity = LiveEntityArgument(engine, context, 0);
	if (entity->hasStateBag.load(std::memory_order_acquire) || !engine->stateBagComponent.GetRef())
	{
		return;
	}
	std::string name = fmt::sprintf("entity:%d", entity->objectId);
	engine->SetEntityStateBag(entity->objectId, [engine, &name] { return engine->stateBagComponent->RegisterStateBag(name); });
}

// "entity:<net id>" gives the entity's handle; any other text 0.
void GetEntityFromStateBagName(ScriptContext& context)
{
	const char* text = context.GetArgument<const char*>(0);
	std::optional<uint32_t> objectId = text ? StateBagNumber(text, "entity") : std::nullopt;
	context.SetResult(objectId && *objectId <= 0xFFFF ? HandleOfObject(*objectId) : 0);
}

// A radius that is no number, or below 0, restores the server's default.
float RadiusArgument(const ScriptContext& context)
{
	float radius = context.GetArgument<float>(1);
	return std::isfinite(radius) && radius > 0.0f ? radius : 0.0f;
}

void SetEntityDistanceCullingRadius(ScriptContext& context)
{
	LiveEntityArgument(Engine(), context, 0)->distanceCullingRadius = RadiusArgument(context);
}

void GetPlayerPed(ScriptContext& context)
{
	ServerGameState* engine = Engine();
	sync::SyncEntityRef entity = engine ? entity_readers::PlayerEntity(engine, context) : sync::SyncEntityRef();
	context.SetResult(entity && entity->syncTree ? engine->MakeScriptHandle(entity) : 0);
}

void SetPlayerCullingRadius(ScriptContext& context)
{
	ServerGameState* engine = Engine();
	ClientRef client = engine ? PlayerArgument(engine->GetClientRegistry(), context, 0) : ClientRef();
	if (!client)
	{
		scripting::WarningOncef("SET_PLAYER_CULLING_RADIUS", "players",
		                        "SET_PLAYER_CULLING_RADIUS was given a player that is not connected; nothing changed "
		                        "(this warning is shown once per resource).");
		return;
	}
	engine->GetClientDataLocked(client)->cullingRadius = RadiusArgument(context);
}

constexpr std::pair<const char*, void (*)(ScriptContext&)> kNatives[] = {
    {"DOES_ENTITY_EXIST", &DoesEntityExist},
    {"NETWORK_GET_ENTITY_FROM_NETWORK_ID", &NetworkGetEntityFromNetworkId},
    {"NETWORK_GET_NETWORK_ID_FROM_ENTITY", &NetworkGetNetworkIdFromEntity},
    {"NETWORK_GET_ENTITY_OWNER", &NetworkGetEntityOwner},
    {"NETWORK_GET_FIRST_ENTITY_OWNER", &NetworkGetFirstEntityOwner},
    {"ENSURE_ENTITY_STATE_BAG", &EnsureEntityStateBag},
    {"GET_ENTITY_FROM_STATE_BAG_NAME", &GetEntityFromStateBagName},
    {"SET_ENTITY_DISTANCE_CULLING_RADIUS", &SetEntityDistanceCullingRadius},
    {"GET_PLAYER_PED", &GetPlayerPed},
    {"SET_PLAYER_CULLING_RADIUS", &SetPlayerCullingRadius},
};
}

void RegisterEntityNetworkNatives()
{
	for (const auto& [name, handler] : kNatives)
	{
		ScriptEngine::RegisterNativeHandler(name, handler);
	}
}
}
