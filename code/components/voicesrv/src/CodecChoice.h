#pragma once

// The codec the server announces to all clients: two CELT bitstream
// versions, which of them is preferred, and whether Opus is in use. It is
// recomputed from the connected clients when one authenticates or leaves.

#include <cstdint>

namespace ky
{
class VoiceClients;
class VoiceSettings;
struct VoiceClient;

struct VoiceCodecState
{
	int32_t codecAlpha = 0;
	int32_t codecBeta = 0;
	bool preferAlpha = false;
	bool serverOpus = true;
};

constexpr int32_t kCeltCodec070 = int32_t(0x8000000b);

// Used under the voice server's state lock.
class CodecChoice
{
public:
	CodecChoice(VoiceClients& clients, const VoiceSettings& settings) : m_clients(clients), m_settings(settings) {}

	const VoiceCodecState& State() const { return m_state; }
	// Chooses again from the connected clients, after `connecting` (or
	// none) authenticated or one left, and tells them what changed.
	void Check(VoiceClient* connecting);

private:
	VoiceClients& m_clients;
	const VoiceSettings& m_settings;
	VoiceCodecState m_state;
};
}
