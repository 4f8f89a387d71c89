#include "natives.h"

#include "channel.h"
#include "client.h"
#include "server.h"

#include "ScriptEngine.h"

#include <fmt/printf.h>

namespace
{
bool HasPlayerPrefix(const VoiceClient* client, const std::string& prefix)
{
	return client->username && client->username->compare(0, prefix.size(), prefix) == 0;
}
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

// Any voice user may name itself "[7]...", so no one client with the prefix
// is surely player 7: both natives act on all of them, and an impostor
// cannot shield the player from a mute.
bool IsPlayerMuted(int32_t serverId)
{
	std::lock_guard lock(ServerLock());
	std::string prefix = fmt::sprintf("[%d]", serverId);
	for (auto* client : ClientList())
	{
		if (HasPlayerPrefix(client, prefix) && client->mute)
		{
			return true;
		}
	}
	return false;
}

void SetPlayerMuted(int32_t serverId, bool muted)
{
	std::lock_guard lock(ServerLock());
	std::string prefix = fmt::sprintf("[%d]", serverId);
	for (auto* client : ClientList())
	{
		if (HasPlayerPrefix(client, prefix))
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
