#pragma once

// The codec the server announces to all clients: two CELT bitstream
// versions, which of them is preferred, and whether Opus is in use. It is
// recomputed from the connected clients when one authenticates or leaves.

#include <cstdint>

struct VoiceClient;

struct VoiceCodecState
{
	int32_t codecAlpha = 0;
	int32_t codecBeta = 0;
	bool preferAlpha = false;
	bool serverOpus = true;
};

constexpr int32_t kCeltCodec070 = int32_t(0x8000000b);

// Guarded by serverLock.
VoiceCodecState& CodecState();

void CheckClientCodecs(VoiceClient* connecting);
