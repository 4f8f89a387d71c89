// The game server's construction and attachment to its instance: the
// settings, the backend, the callback lists and the start of the loops.

#include "core/GameServer.h"
#include "core/CallbackList.h"
#include "core/GameServerComms.h"
#include "ServerInstanceBase.h"
#include "console/ConVar.h"
#include "core/GameName.h"
#include "se/Security.h"

#include "core/GameServerParts.h"
#include "core/RateLimits.h"
#include "core/UdpInterceptor.h"

#include "ServerClock.h"
#include "core/ServerLoop.h"

#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <limits>
#include <string_view>
#include <variant>

namespace ky
{
namespace
{
std::atomic<GameServer*> g_currentGameServer{nullptr};

struct SettingRow
{
	const char* name;
	int flags;
	// A text setting's default, or a flag setting's.
	std::variant<const char*, bool> defaultValue;
};

// The instance's settings, created in this order.
constexpr SettingRow kSettings[] = {
	{"rcon_password", ConVar_None, ""},
	{"sv_hostname", ConVar_ServerInfo, "default Quovan"},
	// The server-list ingress; a deployment names its own.
	{"sv_master1", ConVar_None, kDefaultListingAddress.data()},
	{"sv_master2", ConVar_None, ""},
	{"sv_master3", ConVar_None, ""},
	{"sv_listingIpOverride", ConVar_None, ""},
	{"sv_useAccurateSends", ConVar_None, true},
	{"sv_forceIndirectListing", ConVar_None, false},
	{"sv_listingHostOverride", ConVar_None, ""},
	// Read by name where they are used (the heartbeat, getinfo, getstatus);
	// declared here so that `help` and the reference know them from the start.
	{"sv_sessionId", ConVar_None, ""},
	{"sv_infoVersion", ConVar_None, ""},
	{"sv_returnClientsListInGetStatus", ConVar_None, true},
	{"sv_playerListToken", ConVar_None, ""},
};
}

GameServer::GameServer() : m_serverTime(msec().count()), m_sendQueue(std::make_unique<SendQueue>())
{
	m_callbackLists[static_cast<int>(LoopId::Main)] = std::make_unique<CallbackList>(true);
	m_callbackLists[static_cast<int>(LoopId::Network)] = std::make_unique<CallbackList>(false);
	m_callbackLists[static_cast<int>(LoopId::Sync)] = std::make_unique<CallbackList>(false);

	m_accessContext = fwRefContainer<se::Context>(seGetCurrentContext());
	m_accessContext->MakeCurrent();
	// The process's default context holds the console's entry from its start.
	se::GrantOnce(m_accessContext.GetRef(), se::Principal{"system.console"}, se::Object{"command"});
	se::GrantOnce(m_accessContext.GetRef(), se::Principal{"builtin.everyone"}, se::Object{"command.help"});

	g_currentGameServer = this;
}

GameServer::~GameServer()
{
	// A server that goes while another still runs (tests make several)
	// leaves the other current; one that goes last leaves none, so that a
	// later post runs at once instead of reaching freed memory.
	GameServer* self = this;
	g_currentGameServer.compare_exchange_strong(self, nullptr);
}

GameServer* GameServer::GetCurrent()
{
	return g_currentGameServer.load();
}

fwEvent<GameServer*>& GameServer::OnCreate()
{
	static fwEvent<GameServer*> event;
	return event;
}

std::string GameServer::GetVariable(const std::string& name)
{
	auto entry = m_instance->GetComponent<console::Context>()->GetVariableManager()->FindEntryRaw(name);
	return entry ? entry->GetValueString() : std::string();
}

void GameServer::AttachToObject(ServerInstanceBase* instance)
{
	m_instance = instance;
	auto context = instance->GetComponent<console::Context>();

	m_gameNameVar = std::make_unique<ConVar<ky::GameName>>(console::GetDefaultContext(), "gamename",
	                                                         ConVar_ServerInfo, ky::GameName::GTA5);
	context->GetVariableManager()->Register("gamename", ConVar_ServerInfo, m_gameNameVar->GetHelper());
	m_lastGameName = m_gameNameVar->GetHelper()->GetValueString();

	// The backend is always the same whatever this says. Never destroyed:
	// the loops may still run commands while the process exits. Marked used
	// because nothing reads it: an optimised build would drop the pointer,
	// and the leak checker would find the setting unreachable.
	[[gnu::used]] static auto* netlib = new ConVar<std::string>(context.GetRef(), "netlib", ConVar_None, "enet");

	// The creation hook registers the interceptors first; an instance made
	// without them gets an empty list.
	if (!instance->HasComponent<UdpInterceptor>())
	{
		instance->SetComponent(MakeRef<UdpInterceptor>());
	}
	m_udpInterceptor = instance->GetComponent<UdpInterceptor>();

	MakeGameServerParts(*this);
	m_netBackend->AddRawInterceptor(
	    [this](const uint8_t* data, size_t length, const net::PeerAddress& from, std::chrono::milliseconds waited) {
		    return HandleOutOfBand(data, length, from, waited);
	    });

	OnAttached(instance);

	m_limitSettings = DeclareRateLimitSettings(context.GetRef());
	for (const SettingRow& row : kSettings)
	{
		if (const bool* flag = std::get_if<bool>(&row.defaultValue))
		{
			m_flagSettings.push_back(std::make_unique<ConVar<bool>>(context.GetRef(), row.name, row.flags, *flag));
			if (std::string_view(row.name) == "sv_useAccurateSends")
			{
				m_useAccurateSends = m_flagSettings.back().get();
			}
		}
		else
		{
			m_textSettings.push_back(std::make_unique<ConVar<std::string>>(context.GetRef(), row.name, row.flags,
			                                                                std::get<const char*>(row.defaultValue)));
		}
	}


	// Every player hears why the server goes, and scripts see each one
	// leave, before the process ends.
	instance->OnQuitRequested.Connect([this](const std::string& reason) {
		DropClientsForQuit(reason);
		return true;
	});

	instance->OnConfigurationDone.Connect([this] { StartMainLoop(); }, 100);
	// Last: by now every endpoint has said whether it listens.
	instance->OnConfigurationDone.Connect(
	    [this] {
		    console::Printf("gamesrv", "Server %s is ready: %s slots.\n", GetVariable("sv_hostname"),
		                    GetVariable("sv_maxClients"));
	    },
	    std::numeric_limits<int>::max());

	StartLoop(LoopId::Network);
	StartLoop(LoopId::Sync);
}

void GameServer::DropClientWithReason(const ClientRef& client, const std::string& resource, int code,
                                      const std::string& reason)
{
	m_clients->Drop(client, resource, code, reason);
}

void GameServer::KickClient(const ClientRef& client, const std::string& resource, const std::string& reason)
{
	m_clients->Kick(client, resource, reason);
}

void GameServer::DropClientsForQuit(const std::string& reason)
{
	m_clients->DropAllForQuit(reason);
}

int64_t GameServer::ScheduleHeartbeatSoon()
{
	return m_heartbeat ? m_heartbeat->ScheduleSoon() : 0;
}

void GameServer::RunHeartbeat()
{
	if (m_heartbeat)
	{
		m_heartbeat->RunDue();
	}
}

void GameServer::FlagHeartbeatPrivate(bool flagged)
{
	if (m_heartbeat)
	{
		m_heartbeat->FlagAsPrivate(flagged);
	}
}

void GameServer::StartLoop(LoopId loop)
{
	auto& slot = m_loops[static_cast<int>(loop)];
	slot = std::make_unique<ServerLoop>(this, loop);
	slot->Start();
}

void GameServer::StartMainLoop()
{
	StartLoop(LoopId::Main);
}

void GameServer::ArmTimedCallback(std::function<void()>&& callback, int64_t delayMs)
{
	m_timedCallbacks.Arm(std::move(callback), GetServerTime() + delayMs);
}

void GameServer::RunNetworkTick()
{
	OnNetworkTick();
	if (m_useAccurateSends->GetValue())
	{
		DrainSendQueue();
	}
	m_netBackend->Process();
}

void GameServer::RunSendTimer()
{
	if (!m_useAccurateSends->GetValue())
	{
		DrainSendQueue();
	}
}

void GameServer::RunSyncTick()
{
	OnSyncTick();
}
}
