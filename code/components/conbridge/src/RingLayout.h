#pragma once

// The shared console ring as it lies in shared memory: 512 fixed slots of
// channel name and text, and the read and write indices. Every process on the
// machine maps the same bytes, so the layout is fixed to the byte.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace conbridge
{
inline constexpr uint32_t kRingSlots = 512;
inline constexpr size_t kChannelSlotSize = 48;
inline constexpr size_t kTextSlotSize = 1024;

struct ConsoleData
{
	char channelSlots[kRingSlots][kChannelSlotSize];
	char textSlots[kRingSlots][kTextSlotSize];
	uint32_t readIndex;
	uint32_t writeIndex;
};
static_assert(sizeof(ConsoleData) == 548872);
static_assert(offsetof(ConsoleData, textSlots) == 24576);
static_assert(offsetof(ConsoleData, readIndex) == 548864);

struct InitState
{
	uint32_t unused0;
	uint32_t ownerProcessId;
	uint32_t secondProcessId;
	uint8_t flags[4];
	uint8_t reserved[12288];
};
static_assert(sizeof(InitState) == 12304);

// Both run with the ring's mutex held. Indices from another process are
// reduced modulo the slot count before use, so a torn or foreign value
// never indexes outside the slots.

// Copies one line into the next slot; true when the reader must be woken
// (the ring does not read as empty afterwards).
bool WriteRingLine(ConsoleData& ring, std::string_view channel, const char* text);

// Hands every pending line to the sink in ring order and marks them read.
template<typename Sink>
void DrainRing(ConsoleData& ring, Sink&& sink)
{
	const uint32_t end = ring.writeIndex % kRingSlots;
	uint32_t i = ring.readIndex % kRingSlots;
	while (i != end)
	{
		std::string_view channel(ring.channelSlots[i], ::strnlen(ring.channelSlots[i], kChannelSlotSize));
		std::string_view text(ring.textSlots[i], ::strnlen(ring.textSlots[i], kTextSlotSize));
		sink(channel, text);
		i = (i + 1) % kRingSlots;
	}
	ring.readIndex = i;
}

void InitialiseInitState(InitState& state);
}
