// The entity-state component's life: at load it prepares the script handle
// pool and the clone dictionary and hooks server creation; for every server
// instance of the game it serves it declares the settings (before every
// other creation handler), then makes the engine, attaches it and registers
// its message handlers (after them).

#include "stateengine/src/ComponentSetup.h"

#include "stateengine/src/intake/CloneDictionary.h"
#include "stateengine/src/events/NetGameEvents.h"
#include "stateengine/src/natives/EntityReaders.h"
#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/natives/RpcNatives.h"
#include "stateengine/src/core/ServedGame.h"
#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/StateSettings.h"

#include "core/GameModeFlags.h"
#include "core/GameServer.h"
#include "messages/HandlerMapComponent.h"
#include "NameHash.h"
#include "clients/ClientRegistry.h"
#include "core/RateLimits.h"
#include "stateengine/src/records/ScriptHandlePool.h"

#include "console/ConVar.h"
#include "console/Console.h"
#include "console/ConsoleContext.h"

#include <limits>
#include <mutex>

namespace ky
{
// The settings of one stage, held by the instance for its life.
template<SettingStage Stage>
class StageSettings : public fwRefCountable
{
public:
	explicit StageSettings(console::Context* context) : declared(context, Stage) {}

	DeclaredSettings declared;
};

using EarlySettings = StageSettings<SettingStage::Early>;
using EngineSettings = StageSettings<SettingStage::Engine>;
}

DECLARE_INSTANCE_TYPE(ky::EarlySettings)
DECLARE_INSTANCE_TYPE(ky::EngineSettings)

namespace ky
{
namespace
{
constexpr int32_t kInitialHandleSlots = 1500;

// A client may ask for more ids only at this pace, so that no client can
// take the whole id space.
constexpr RateLimiterDefaults kObjectIdRequestLimits{2.0, 8.0};

bool AnswerTandem()
{
	return IsTandemOn();
}

// Typed stores pass the variable's range check and change notification but
// not its read-only guard: these are the component's own start-up decisions.
template<typename T, typename Holder>
void SetDeclared(Holder* holder, std::string_view name, const T& value)
{
	if (auto* variable = holder ? holder->declared.template Find<T>(name) : nullptr)
	{
		variable->GetHelper()->SetValue(value);
	}
}

template<typename T>
T* Find(ServerInstanceBase* instance)
{
	return instance->HasComponent<T>() ? instance->GetComponent<T>().GetRef() : nullptr;
}

// After the start-up commands: the deprecated switch and `tandem` agree.
bool SyncDeprecatedSwitch(ServerInstanceBase* instance)
{
	const StateSettings& settings = g_stateSettings;
	if (settings.enabled && settings.tandem == TandemState::Off)
	{
		TandemState state = IsBigMode() ? TandemState::On : TandemState::Legacy;
		SetDeclared(Find<EarlySettings>(instance), "tandem", state);
		console::Printf("server", "`tandem_enabled` is deprecated. Please use `tandem %s` instead.\n",
		                std::string(TandemStateText(state)));
	}
	else if (!settings.enabled && settings.tandem != TandemState::Off)
	{
		SetDeclared(Find<EngineSettings>(instance), "tandem_enabled", true);
	}
	return true;
}

}

bool SetUpSettings(ServerInstanceBase* instance)
{
	if (!ServesThisGame())
	{
		return true;
	}
	auto context = instance->GetComponent<console::Context>();
	auto early = MakeRef<EarlySettings>(context.GetRef());
	instance->SetComponent(early);
	SetTandemGetCallback(&AnswerTandem);

	const StateSettings& settings = g_stateSettings;
	const bool lengthHack = game::kServed.lengthHackAllowed;
	SetBigModeHack(settings.enableInfinity, lengthHack && settings.enableBeyond);
	bool experimental = settings.experimentalPopulation || settings.experimentalNetGameEventHandler;
	if (experimental)
	{
		SetTandemPopulation(settings.population);
	}
	if (settings.tandem == TandemState::On)
	{
		SetBigModeHack(true, lengthHack && (experimental || settings.population));
		SetDeclared(early.GetRef(), "tandem_enableInfinity", true);
		SetDeclared(early.GetRef(), "tandem_enableBeyond", IsLengthHack());
	}
	instance->OnConfigurationDone.Connect([instance] { return SyncDeprecatedSwitch(instance); }, 0);
	return true;
}

namespace
{
void AddMessageHandlers(ServerInstanceBase* instance, HandlerMapComponent& handlers, ServerGameState* engine)
{
	auto context = instance->GetComponent<console::Context>();
	auto limits = MakeRef<RateLimiterStore<uint32_t, 0>>(context.GetRef());
	auto* limiter = limits->GetRateLimiter("requestObjectIds", kObjectIdRequestLimits);
	handlers.Add(HashName("msgRequestObjectIds", NameCase::AsWritten), ThreadIdx::Sync,
	              [engine, limits, limiter](const ClientRef& client, net::Buffer&) {
		              if (limiter->Consume(client->GetNetId(), 1.0))
		              {
			              engine->SendObjectIds(client, IsBigMode() ? 6 : 32);
		              }
	              });
	static_assert(HashName("gameStateAck", NameCase::AsWritten) == 0xa5d4e2bc && HashName("gameStateNAck", NameCase::AsWritten) == 0xd2f86a6e);
	handlers.Add(HashName("gameStateAck", NameCase::AsWritten), ThreadIdx::Sync,
	             [engine](const ClientRef& client, net::Buffer& body) { engine->HandleGameStateAck(client, body); });
	handlers.Add(HashName("gameStateNAck", NameCase::AsWritten), ThreadIdx::Sync,
	             [engine](const ClientRef& client, net::Buffer& body) { engine->HandleGameStateNAck(client, body); });
	auto* clients = instance->GetComponent<ClientRegistry>().GetRef();
	handlers.Add(HashName("msgNetGameEvent", NameCase::AsWritten), ThreadIdx::Sync,
	             [engine, clients](const ClientRef& client, net::Buffer& message) {
		             HandleNetGameEventPacket(*engine, clients, client, message);
	             });
	// The limiter is asked for at each write, so that changed settings apply.
	handlers.Add(HashName("msgArrayUpdate", NameCase::AsWritten), ThreadIdx::Sync,
	             [engine, limits](const ClientRef& client, net::Buffer& message) {
		             if (LimiterOf(*limits, RateLimitNamed("arrayUpdate"))->Consume(client->GetNetId(), 1.0))
		             {
			             engine->HandleArrayUpdate(client, message);
		             }
	             });
}

// The world tick runs on every sync tick of the game server while Tandem
// mode is on; drops go through the game server.
void ConnectToGameServer(GameServer* server, ServerGameState* engine)
{
	engine->links.dropClient = [server](const ClientRef& client, const std::string& reason) {
		server->DropClientWithReason(client, "__kez_internal:server_tandem", 12, reason);
	};
	server->OnSyncTick.Connect(
	    [engine] {
		    if (IsTandem())
		    {
			    engine->Tick();
		    }
		    return true;
	    },
	    0);
}

}

bool SetUpWantedLevelNatives(ServerInstanceBase*)
{
	if (ServesThisGame())
	{
		RegisterEntityReaders(entity_readers::Registration::OnServerCreate);
	}
	return true;
}

bool SetUpRpcNatives(ServerInstanceBase* instance)
{
	return RegisterRpcNatives(instance, RpcDescriptionPath());
}

bool SetUpEngine(ServerInstanceBase* instance)
{
	if (!ServesThisGame())
	{
		return true;
	}
	auto server = instance->GetComponent<GameServer>();
	SetUpEngineWith(instance, *server->GetComponent<HandlerMapComponent>());
	ConnectToGameServer(server.GetRef(), instance->GetComponent<ServerGameState>().GetRef());
	return true;
}

void SetUpEngineWith(ServerInstanceBase* instance, HandlerMapComponent& handlers)
{
	if (!ServesThisGame())
	{
		return;
	}
	auto context = instance->GetComponent<console::Context>();
	instance->SetComponent(MakeRef<EngineSettings>(context.GetRef()));

	auto engine = MakeRef<ServerGameState>();
	instance->SetComponent(engine);
	instance->SetComponent(fwRefContainer<ServerGameStatePublic>(engine));
	AddMessageHandlers(instance, handlers, engine.GetRef());
}

void RegisterStateNatives()
{
	RegisterBucketNatives();
	RegisterEntityNetworkNatives();
	if (game::kServed.requestControlFilter)
	{
		RegisterControlFilterNative();
	}
	RegisterEntityReaders(entity_readers::Registration::AtLoad);
	if (game::kServed.serverSetters)
	{
		game::kServed.serverSetters->registerAll();
	}
}

bool SetUpNatives(ServerInstanceBase*)
{
	if (ServesThisGame())
	{
		// The native table is the process's: one registration serves every
		// instance.
		static std::once_flag registered;
		std::call_once(registered, &RegisterStateNatives);
	}
	return true;
}

void PrepareStateComponent(const std::string& dictionaryPath)
{
	{
		ScriptHandlePool& pool = GetScriptHandlePool();
		std::unique_lock lock(pool.lock);
		pool.Grow(kInitialHandleSlots);
	}
	if (!LoadCloneDictionary(dictionaryPath))
	{
		console::PrintError(game::kServed.component, "The clone dictionary %s is missing or damaged: clone packets cannot be read.\n",
		                    dictionaryPath);
	}
}
}
