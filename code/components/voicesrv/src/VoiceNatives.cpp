#include "VoiceNatives.h"

#include "VoiceServer.h"
#include "VoiceSettings.h"

#include "clients/ClientRegistry.h"
#include "scripting/PlayerArgument.h"
#include "ScriptContext.h"
#include "ScriptEngine.h"
#include "ServerInstanceBase.h"

#include <fmt/printf.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ky
{
namespace
{
using HostBytes = std::array<uint8_t, 16>;

// The host of the player's game endpoint, once the game channel knows one.
std::optional<HostBytes> GameHostOf(const VoiceSettings& settings, int32_t serverId)
{
	auto* instance = settings.GetServerInstance();
	if (!instance || !instance->HasComponent<ClientRegistry>() || serverId < 0)
	{
		return std::nullopt;
	}
	auto player = instance->GetComponent<ClientRegistry>()->GetClientByNetId(uint32_t(serverId));
	if (!player || player->GetAddress().GetAddressFamily() == AF_UNSPEC)
	{
		return std::nullopt;
	}
	return player->GetAddress().GetHostBytesV6();
}

// Any voice user may name itself "[7]...": while the game channel knows
// player 7's endpoint, only those from that host count; before, every one
// with the prefix does, so an impostor cannot shield the player from a mute.
class PlayerClaim
{
public:
	PlayerClaim(const VoiceSettings& settings, int32_t serverId)
	    : m_prefix(fmt::sprintf("[%d]", serverId)), m_gameHost(GameHostOf(settings, serverId))
	{
	}

	bool Holds(const VoiceClient* client) const
	{
		return client->username && client->username->compare(0, m_prefix.size(), m_prefix) == 0 &&
		       (!m_gameHost || client->tcpAddress.GetHostBytesV6() == *m_gameHost);
	}

private:
	std::string m_prefix;
	std::optional<HostBytes> m_gameHost;
};

// The player a mute native names: a net id as a number or in decimal text.
// A value that names no one (-1, "abc") names no voice user either.
std::optional<int32_t> MutePlayerArgument(const ScriptContext& context)
{
	std::optional<uint32_t> netId = PlayerNetIdArgument(context, 0);
	return netId && *netId <= uint32_t(INT32_MAX) ? std::optional<int32_t>(int32_t(*netId)) : std::nullopt;
}
}

void CreateGameChannel(VoiceServer& server, int32_t channelNumber)
{
	if (channelNumber == 0)
	{
		return;
	}
	std::lock_guard lock(server.StateLock());
	std::string name = fmt::sprintf("Game Channel %d", channelNumber);
	auto& channels = server.Channels();
	auto* root = channels.Find(0);
	if (!root)
	{
		return;
	}
	for (auto* child : root->subChannels)
	{
		if (child->name == name)
		{
			return;
		}
	}
	channels.AddSub(root, channels.Create(name, std::string("Permanent channel.")));
}

// The claim is made before the state lock: the registry has its own lock.
bool IsPlayerMuted(VoiceServer& server, int32_t serverId)
{
	PlayerClaim claim(server.Settings(), serverId);
	std::lock_guard lock(server.StateLock());
	for (auto* client : server.Clients().List())
	{
		if (claim.Holds(client) && client->mute)
		{
			return true;
		}
	}
	return false;
}

void SetPlayerMuted(VoiceServer& server, int32_t serverId, bool muted)
{
	PlayerClaim claim(server.Settings(), serverId);
	std::lock_guard lock(server.StateLock());
	for (auto* client : server.Clients().List())
	{
		if (claim.Holds(client))
		{
			client->mute = muted;
		}
	}
}

void RegisterVoiceNatives(VoiceServer& server)
{
	ScriptEngine::RegisterNativeHandler("MUMBLE_CREATE_CHANNEL", [&server](ScriptContext& context) {
		CreateGameChannel(server, context.GetArgument<int32_t>(0));
	});
	ScriptEngine::RegisterNativeHandler("MUMBLE_IS_PLAYER_MUTED", [&server](ScriptContext& context) {
		std::optional<int32_t> player = MutePlayerArgument(context);
		context.SetResult<bool>(player && IsPlayerMuted(server, *player));
	});
	ScriptEngine::RegisterNativeHandler("MUMBLE_SET_PLAYER_MUTED", [&server](ScriptContext& context) {
		std::optional<int32_t> player = MutePlayerArgument(context);
		bool muted = context.GetArgument<bool>(1);
		if (player)
		{
			SetPlayerMuted(server, *player, muted);
		}
	});
}
}
