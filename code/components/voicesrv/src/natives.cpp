#include "natives.h"

#include "channel.h"
#include "client.h"
#include "server.h"

#include "conf.h"

#include "clients/ClientRegistry.h"
#include "ScriptEngine.h"
#include "ServerInstanceBase.h"

#include <fmt/printf.h>

#include <array>
#include <optional>
#include <string>

namespace
{
using HostBytes = std::array<uint8_t, 16>;

// The host of the player's game endpoint, once the game channel knows one.
std::optional<HostBytes> GameHostOf(int32_t serverId)
{
	auto* instance = SettingsServerInstance();
	if (!instance || !instance->HasComponent<ky::ClientRegistry>() || serverId < 0)
	{
		return std::nullopt;
	}
	auto player = instance->GetComponent<ky::ClientRegistry>()->GetClientByNetId(uint32_t(serverId));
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
	explicit PlayerClaim(int32_t serverId)
	    : m_prefix(fmt::sprintf("[%d]", serverId)), m_gameHost(GameHostOf(serverId))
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
}

void CreateGameChannel(int32_t channelNumber)
{
	if (channelNumber == 0)
	{
		return;
	}
	std::lock_guard lock(ServerLock());
	std::string name = fmt::sprintf("Game Channel %d", channelNumber);
	auto* root = Chan_fromId(0);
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
	AddSubChannel(root, CreateChannel(name, std::string("Permanent channel.")));
}

// The claim is made before serverLock: the registry has its own lock.
bool IsPlayerMuted(int32_t serverId)
{
	PlayerClaim claim(serverId);
	std::lock_guard lock(ServerLock());
	for (auto* client : ClientList())
	{
		if (claim.Holds(client) && client->mute)
		{
			return true;
		}
	}
	return false;
}

void SetPlayerMuted(int32_t serverId, bool muted)
{
	PlayerClaim claim(serverId);
	std::lock_guard lock(ServerLock());
	for (auto* client : ClientList())
	{
		if (claim.Holds(client))
		{
			client->mute = muted;
		}
	}
}

void RegisterVoiceNatives()
{
	ky::ScriptEngine::RegisterNativeHandler("MUMBLE_CREATE_CHANNEL", [](ky::ScriptContext& context) {
		CreateGameChannel(context.GetArgument<int32_t>(0));
	});
	ky::ScriptEngine::RegisterNativeHandler("MUMBLE_IS_PLAYER_MUTED", [](ky::ScriptContext& context) {
		context.SetResult<bool>(IsPlayerMuted(context.GetArgument<int32_t>(0)));
	});
	ky::ScriptEngine::RegisterNativeHandler("MUMBLE_SET_PLAYER_MUTED", [](ky::ScriptContext& context) {
		SetPlayerMuted(context.GetArgument<int32_t>(0), context.GetArgument<bool>(1));
	});
}
