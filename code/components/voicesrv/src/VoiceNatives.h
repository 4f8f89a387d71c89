#pragma once

// The script natives: game channels under the root, and the server-side
// mute of the voice users whose name carries a player's "[id]" prefix.

#include <cstdint>

namespace ky
{
class VoiceServer;

void CreateGameChannel(VoiceServer& server, int32_t channelNumber);
bool IsPlayerMuted(VoiceServer& server, int32_t serverId);
void SetPlayerMuted(VoiceServer& server, int32_t serverId, bool muted);

// The natives of the process, bound to its voice server, which outlives
// them.
void RegisterVoiceNatives(VoiceServer& server);
}
