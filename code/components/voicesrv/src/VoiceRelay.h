#pragma once

// The voice relay: who hears a voice packet, and one re-headed copy for
// each. The audio is never decoded; the relay only steps over the frames to
// find where the positional data begins. Runs under the voice server's
// state lock.

#include <cstddef>
#include <cstdint>

namespace ky
{
class VoiceChannels;
class VoiceClients;
struct VoiceClient;

// Packets of this codec carry one length-prefixed frame.
constexpr uint8_t kVoiceCodecOpus = 0x80;
constexpr uint8_t kVoiceTargetLoopback = 31;
// The target value every relayed copy carries.
constexpr uint8_t kRelayedTarget = 3;
constexpr size_t kRelayBufferSize = 1024;

class VoiceRelay
{
public:
	VoiceRelay(VoiceClients& clients, VoiceChannels& channels) : m_clients(clients), m_channels(channels) {}

	// The packet's length includes its header byte.
	int32_t Route(VoiceClient* sender, const uint8_t* packet, size_t length);

private:
	VoiceClients& m_clients;
	VoiceChannels& m_channels;
};
}
