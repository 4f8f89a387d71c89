// The player natives: who is connected, what each player sent at connect
// (name, GUID, identifiers, tokens), their connection (endpoint, ping, last
// packet, time online), their rights, and dropping or banning one.
//
// A player is named by net id, as a number (what `source` holds) or as
// decimal text; a connecting player by its temporary net id, from
// playerConnecting until it joins. One that is neither connected nor
// connecting gives the result kind's zero, with one warning per resource
// and native. They run on svMain, as scripts do: the
// registry removes a client only there, so the texts handed back (the
// client's own strings) stay valid while the runtime copies them.

#include "scripting/CallingResource.h"
#include "clients/Bans.h"
#include "clients/ClientRegistry.h"
#include "clients/UnmappedAddress.h"
#include "core/GameServer.h"
#include "ScriptEngine.h"
#include "ScriptWarnings.h"
#include "ServerClock.h"
#include "scripting/HeldText.h"
#include "scripting/PlayerArgument.h"
#include "scripting/StateBagName.h"

#include "InitFunction.h"
#include "Resource.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ky
{
namespace
{
ClientRegistry* Registry()
{
	GameServer* server = CallingGameServer();
	return server ? server->GetClientRegistry() : nullptr;
}

// The connected or connecting player the argument names, or nothing after
// one warning per resource and native.
ClientRef PlayerOrWarning(const ScriptContext& context, const char* native)
{
	if (ClientRef client = PlayerOrConnectingArgument(Registry(), context, 0))
	{
		return client;
	}
	scripting::WarningOncef(native, "players",
	                        "%s was given a player that is neither connected nor connecting; it answers as for nobody "
	                        "(this warning is shown once per resource).",
	                        native);
	return {};
}

// Ascending net ids of the connected players, taken when a script asks for
// their number and again when it asks for the first of them, so that a
// walk from 0 to the count sees one list.
std::vector<uint32_t>& PlayerList()
{
	thread_local std::vector<uint32_t> list;
	return list;
}

void TakePlayerList()
{
	std::vector<uint32_t>& list = PlayerList();
	list.clear();
	if (ClientRegistry* registry = Registry())
	{
		registry->ForAllClients([&list](const ClientRef& client) {
			if (client->HasConnected())
			{
				list.push_back(client->GetNetId());
			}
		});
	}
	std::sort(list.begin(), list.end());
}

void GetNumPlayerIndices(ScriptContext& context)
{
	TakePlayerList();
	context.SetResult(static_cast<int32_t>(PlayerList().size()));
}

void GetPlayerFromIndex(ScriptContext& context)
{
	int32_t index = context.GetArgument<int32_t>(0);
	if (index == 0)
	{
		TakePlayerList();
	}
	const std::vector<uint32_t>& list = PlayerList();
	bool inside = index >= 0 && static_cast<size_t>(index) < list.size();
	context.SetResult(inside ? HeldText(std::to_string(list[index])) : nullptr);
}

void DoesPlayerExist(ScriptContext& context)
{
	context.SetResult(bool(PlayerOrConnectingArgument(Registry(), context, 0)));
}

void GetPlayerName(ScriptContext& context)
{
	ClientRef client = PlayerOrWarning(context, "GET_PLAYER_NAME");
	context.SetResult(client ? client->GetName().c_str() : nullptr);
}

void GetPlayerGuid(ScriptContext& context)
{
	ClientRef client = PlayerOrWarning(context, "GET_PLAYER_GUID");
	context.SetResult(client ? client->GetGuid().c_str() : nullptr);
}

// A player's identifiers and tokens: the length of a list, and an entry by
// index (nil past the end).
using ClientList = const std::vector<std::string>& (Client::*)() const;

int32_t ListLength(const ScriptContext& context, const char* native, ClientList list)
{
	ClientRef client = PlayerOrWarning(context, native);
	return client ? static_cast<int32_t>(((*client).*list)().size()) : 0;
}

const char* ListEntry(const ScriptContext& context, const char* native, ClientList list)
{
	ClientRef client = PlayerOrWarning(context, native);
	int32_t index = context.GetArgument<int32_t>(1);
	if (!client || index < 0 || static_cast<size_t>(index) >= ((*client).*list)().size())
	{
		return nullptr;
	}
	return ((*client).*list)()[index].c_str();
}

void GetNumPlayerIdentifiers(ScriptContext& context)
{
	context.SetResult(ListLength(context, "GET_NUM_PLAYER_IDENTIFIERS", &Client::GetIdentifiers));
}

void GetPlayerIdentifier(ScriptContext& context)
{
	context.SetResult(ListEntry(context, "GET_PLAYER_IDENTIFIER", &Client::GetIdentifiers));
}

void GetPlayerIdentifierByType(ScriptContext& context)
{
	ClientRef client = PlayerOrWarning(context, "GET_PLAYER_IDENTIFIER_BY_TYPE");
	const char* type = context.GetArgument<const char*>(1);
	const char* found = nullptr;
	if (client && type)
	{
		std::string prefix = std::string(type) + ':';
		for (const std::string& identifier : client->GetIdentifiers())
		{
			if (identifier.starts_with(prefix))
			{
				found = identifier.c_str();
				break;
			}
		}
	}
	context.SetResult(found);
}

void GetNumPlayerTokens(ScriptContext& context)
{
	context.SetResult(ListLength(context, "GET_NUM_PLAYER_TOKENS", &Client::GetTokens));
}

void GetPlayerToken(ScriptContext& context)
{
	context.SetResult(ListEntry(context, "GET_PLAYER_TOKEN", &Client::GetTokens));
}

// A connecting player has no game channel yet: its HTTP connection's.
void GetPlayerEndpoint(ScriptContext& context)
{
	ClientRef client = PlayerOrWarning(context, "GET_PLAYER_ENDPOINT");
	if (!client)
	{
		context.SetResult<const char*>(nullptr);
		return;
	}
	context.SetResult(client->GetPeer() != 0 ? HeldText(Unmapped(client->GetAddress()).ToString())
	                                         : client->GetTcpEndPoint().c_str());
}

void GetPlayerPing(ScriptContext& context)
{
	ClientRef client = PlayerOrWarning(context, "GET_PLAYER_PING");
	context.SetResult<int32_t>(client ? std::max(client->GetPing(), 0) : 0);
}

void GetPlayerLastMsg(ScriptContext& context)
{
	ClientRef client = PlayerOrWarning(context, "GET_PLAYER_LAST_MSG");
	int64_t age = client ? msec().count() - client->GetLastSeen().count() : 0;
	context.SetResult(static_cast<int32_t>(std::clamp<int64_t>(age, 0, INT32_MAX)));
}

void GetPlayerTimeOnline(ScriptContext& context)
{
	ClientRef client = PlayerOrWarning(context, "GET_PLAYER_TIME_ONLINE");
	context.SetResult(client ? static_cast<int32_t>(client->GetSecondsOnline()) : 0);
}

// The calling resource's name, as playerDropped names who dropped a player.
std::string CallingResourceName()
{
	Resource* resource = CallingResource();
	return resource ? resource->GetName() : std::string();
}

void DropPlayer(ScriptContext& context)
{
	ClientRef client = PlayerOrWarning(context, "DROP_PLAYER");
	GameServer* server = CallingGameServer();
	if (!client || !server)
	{
		return;
	}
	const char* reason = context.GetArgument<const char*>(1);
	server->KickClient(client, CallingResourceName(), reason ? reason : "");
}

// A day's ban of every identifier the player holds, kicking the player:
// the ban list of the server's own, as `ban` at the console.
void TempBanPlayer(ScriptContext& context)
{
	ClientRef client = PlayerOrWarning(context, "TEMP_BAN_PLAYER");
	GameServer* server = CallingGameServer();
	if (!client || !server)
	{
		return;
	}
	const char* reason = context.GetArgument<const char*>(1);
	std::string resource = CallingResourceName();
	BanRequest request;
	request.identifiers = client->GetIdentifiers();
	request.name = client->GetName();
	request.reason = reason && *reason ? reason : "Banned by the resource " + resource + ".";
	request.seconds = kTemporaryBanSeconds;
	request.by = "resource " + resource;
	request.kickingResource = resource;
	ImposeBan(*server, std::move(request));
}

void IsPlayerAceAllowed(ScriptContext& context)
{
	ClientRef client = PlayerOrWarning(context, "IS_PLAYER_ACE_ALLOWED");
	const char* object = context.GetArgument<const char*>(1);
	if (!client || !object)
	{
		context.SetResult(false);
		return;
	}
	// Only the player's principals count, not the calling resource's.
	se::ScopedPrincipalReset reset;
	auto scope = client->EnterPrincipalScope();
	context.SetResult(seGetCurrentContext()->CheckPrivilege(se::Object{object}));
}

void GetHostId(ScriptContext& context)
{
	ClientRegistry* registry = Registry();
	ClientRef host = registry ? registry->GetHost() : ClientRef();
	context.SetResult(host ? HeldText(std::to_string(host->GetNetId())) : nullptr);
}

// "player:5" gives 5; any other text 0.
void GetPlayerFromStateBagName(ScriptContext& context)
{
	const char* name = context.GetArgument<const char*>(0);
	std::optional<uint32_t> netId = name ? StateBagNumber(name, "player") : std::nullopt;
	context.SetResult(netId && *netId <= INT32_MAX ? int32_t(*netId) : 0);
}

constexpr std::pair<const char*, void (*)(ScriptContext&)> kNatives[] = {
    {"GET_NUM_PLAYER_INDICES", &GetNumPlayerIndices},
    {"GET_PLAYER_FROM_INDEX", &GetPlayerFromIndex},
    {"DOES_PLAYER_EXIST", &DoesPlayerExist},
    {"GET_PLAYER_NAME", &GetPlayerName},
    {"GET_PLAYER_GUID", &GetPlayerGuid},
    {"GET_NUM_PLAYER_IDENTIFIERS", &GetNumPlayerIdentifiers},
    {"GET_PLAYER_IDENTIFIER", &GetPlayerIdentifier},
    {"GET_PLAYER_IDENTIFIER_BY_TYPE", &GetPlayerIdentifierByType},
    {"GET_NUM_PLAYER_TOKENS", &GetNumPlayerTokens},
    {"GET_PLAYER_TOKEN", &GetPlayerToken},
    {"GET_PLAYER_ENDPOINT", &GetPlayerEndpoint},
    {"GET_PLAYER_PING", &GetPlayerPing},
    {"GET_PLAYER_LAST_MSG", &GetPlayerLastMsg},
    {"GET_PLAYER_TIME_ONLINE", &GetPlayerTimeOnline},
    {"DROP_PLAYER", &DropPlayer},
    {"TEMP_BAN_PLAYER", &TempBanPlayer},
    {"IS_PLAYER_ACE_ALLOWED", &IsPlayerAceAllowed},
    {"GET_HOST_ID", &GetHostId},
    {"GET_PLAYER_FROM_STATE_BAG_NAME", &GetPlayerFromStateBagName},
};

InitFunction g_playerNatives([] {
	for (const auto& [name, handler] : kNatives)
	{
		ScriptEngine::RegisterNativeHandler(name, handler);
	}
});
}
}
