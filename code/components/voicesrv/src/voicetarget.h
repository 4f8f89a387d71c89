#pragma once

// Whisper targets: the numbered sets of sessions and channels a client
// defines with VoiceTarget and then addresses voice packets to. Slots fill
// from the first free one; a target is only ever replaced whole. Used under
// serverLock only.

#include <array>
#include <cstdint>
#include <list>

struct VoiceClient;

constexpr int kVoiceTargetSlots = 256;

struct VoiceTargetChannel
{
	int32_t id = -1;
	bool links = false;
	bool children = false;
};

struct VoiceTarget
{
	int32_t id = 0;
	std::array<VoiceTargetChannel, kVoiceTargetSlots> channels{};
	std::array<int32_t, kVoiceTargetSlots> sessions;

	VoiceTarget() { sessions.fill(-1); }
};

using VoiceTargetList = std::list<VoiceTarget>;

void ResetVoiceTarget(VoiceClient* client, int32_t id);
void AddVoiceTargetSession(VoiceClient* client, int32_t id, int32_t session);
void AddVoiceTargetChannel(VoiceClient* client, int32_t id, int32_t channel, bool links, bool children);
const VoiceTarget* FindVoiceTarget(const VoiceClient* client, int32_t id);
void FreeVoiceTargets(VoiceClient* client);
