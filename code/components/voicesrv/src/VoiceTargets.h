#pragma once

// Whisper targets: the numbered sets of sessions and channels a client
// defines with VoiceTarget and then addresses voice packets to. Slots fill
// from the first free one; a target is only ever replaced whole. One list
// per client, used under the voice server's state lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>

namespace ky
{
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

class VoiceTargetList
{
public:
	// The target of that id, new and empty.
	void Reset(int32_t id);
	void AddSession(int32_t id, int32_t session);
	void AddChannel(int32_t id, int32_t channel, bool links, bool children);
	const VoiceTarget* Find(int32_t id) const;
	void Clear() { m_targets.clear(); }
	size_t Size() const { return m_targets.size(); }

private:
	VoiceTarget* FindMutable(int32_t id);

	std::list<VoiceTarget> m_targets;
};
}
