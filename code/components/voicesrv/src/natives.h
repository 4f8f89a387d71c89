#pragma once

// The script natives: game channels under the root, and the server-side
// mute of the voice users whose name carries a player's "[id]" prefix.

#include <cstdint>

void CreateGameChannel(int32_t channelNumber);
bool IsPlayerMuted(int32_t serverId);
void SetPlayerMuted(int32_t serverId, bool muted);

void RegisterVoiceNatives();
