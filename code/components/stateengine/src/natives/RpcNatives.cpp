// The registration of the described natives, for the component's own game:
// one forwarding handler per native of the description (a native the game
// runs itself, a server setter of gta5, stays the server's), the getters
// the setters name, the binding of a client's creation to the handle a
// creating native answered, the end of the creations of a client that
// leaves, the objects a joining client is sent, and the end of a script's
// turn, which drops a text command it left open.

#include "stateengine/src/natives/RpcNatives.h"

#include "stateengine/src/core/ServedGame.h"
#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/intake/RequestedCreations.h"
#include "stateengine/src/natives/RpcGetters.h"
#include "stateengine/src/natives/RpcNativeHandler.h"
#include "stateengine/src/natives/RpcObjects.h"

#include "clients/Client.h"
#include "clients/ClientRegistry.h"
#include "Resource.h"
#include "RpcConfiguration.h"
#include "ScriptEngine.h"
#include "ScriptWarnings.h"
#include "console/Console.h"
#include "stateengine/src/records/ScriptHandlePool.h"

#include <fmt/printf.h>

namespace ky
{
namespace
{
// A client's creation that carries a pending token takes over the script's
// handle; the token's entry is done then.
bool BindRequestedCreation(const sync::SyncEntityRef& entity)
{
	if (entity->creationToken == 0)
	{
		return true;
	}
	std::shared_ptr<RequestedCreation> creation = GetRequestedCreations().Take(entity->creationToken);
	HandleEntry* entry = creation ? creation->handle.load() : nullptr;
	if (!entry)
	{
		return true;
	}
	std::unique_lock sets(entity->clientSetsLock);
	ScriptHandlePool& pool = GetScriptHandlePool();
	std::unique_lock lock(pool.lock);
	if (entity->handleEntry == nullptr)
	{
		*entry = HandleEntry{ HandleKind::Entity, entity->objectId, entity.get() };
		entity->handleEntry = entry;
		// What setters sent while it was pending is the entity's now.
		std::lock_guard recorded(creation->recordedLock);
		if (!creation->recorded.empty())
		{
			entity->recordedValues = std::make_unique<RecordedValues>(std::move(creation->recorded));
		}
	}
	return true;
}

// A client that leaves takes its pending creations with it, and with them
// any whose client or entity is gone.
void ForgetCreationsOf(Client* client)
{
	ScriptHandlePool& pool = GetScriptHandlePool();
	GetRequestedCreations().EraseIf(
	    [client](const std::shared_ptr<RequestedCreation>& creation) {
		    if (ClientRef target = creation->client.lock())
		    {
			    return target.get() == client;
		    }
		    return !creation->waitingOn.lock();
	    },
	    [&pool](const std::shared_ptr<RequestedCreation>& creation) {
		    if (HandleEntry* entry = creation->handle.exchange(nullptr))
		    {
			    std::unique_lock lock(pool.lock);
			    pool.Free(entry);
		    }
	    });
}

bool RunsItself(const std::string& native)
{
	return game::kServed.serverSetters && game::kServed.serverSetters->isSetter(native);
}

// A script's turn is its runtime's outermost entry and leave; every
// resource's runtimes report both.
void WatchScriptTurns()
{
	static bool watching = false;
	if (std::exchange(watching, true))
	{
		return;
	}
	Resource::OnInitializeInstance.Connect([](Resource* resource) {
		resource->OnEnterRuntime.Connect([resource] {
			GetRpcObjects().EnteredRuntime(resource->GetName());
			return true;
		});
		resource->OnLeaveRuntime.Connect([resource] {
			if (GetRpcObjects().LeftRuntime(resource->GetName()))
			{
				scripting::WarningOncef("text command", "players",
				                        "A text command was begun and not ended in one turn of the script; it was "
				                        "dropped (this warning is shown once per resource).");
			}
			return true;
		});
		return true;
	});
}
}

std::string RpcDescriptionPath()
{
	return fmt::sprintf("ostra:/scripting/rpc_natives%s.json", "");
}

bool RegisterRpcNatives(ServerInstanceBase* instance, const std::string& path)
{
	if (!ServesThisGame())
	{
		return true;
	}
	std::shared_ptr<RpcConfiguration> description = RpcConfiguration::Load(path);
	if (!description)
	{
		console::Printf("server",
		                "Could not load rpc_natives%s.json. Is the server running from the correct directory, and is ostra_dir set?\n",
		                "");
		return true;
	}
	// A new server has made no objects yet.
	GetRpcObjects().Clear();
	WatchScriptTurns();
	auto registry = instance->GetComponent<ClientRegistry>();
	registry->OnClientMade.Connect([](const ClientRef& client) {
		Client* raw = client.get();
		client->OnDropped.Connect([raw] {
			ForgetCreationsOf(raw);
			GetRpcObjects().Leave(raw);
		});
	});
	registry->OnClientJoined.Connect([](const ClientRef& client) {
		GetRpcObjects().Join(client);
		return true;
	});
	if (ServerGameState* engine = GetServerGameState(instance))
	{
		engine->entityCreationHooks.push_back(&BindRequestedCreation);
	}
	for (const auto& native : description->GetNatives())
	{
		if (RunsItself(native->name))
		{
			continue;
		}
		ScriptEngine::RegisterNativeHandler(native->name, RpcNativeHandler(native));
		if (native->getter)
		{
			ScriptEngine::RegisterNativeHandler(native->getter->name, MakeGetterHandler(native));
		}
	}
	return true;
}
}
