#include "RingLayout.h"

#include <cstring>

namespace conbridge
{
namespace
{
// At most slot - 1 bytes up to the first NUL, then a NUL.
void CopyCut(char* slot, size_t slotSize, std::string_view text)
{
	size_t length = std::min(text.size(), slotSize - 1);
	if (const void* nul = std::memchr(text.data(), '\0', length))
	{
		length = static_cast<const char*>(nul) - text.data();
	}
	std::memcpy(slot, text.data(), length);
	slot[length] = '\0';
}
}

bool WriteRingLine(ConsoleData& ring, std::string_view channel, const char* text)
{
	const uint32_t slot = ring.writeIndex % kRingSlots;
	CopyCut(ring.textSlots[slot], kTextSlotSize, std::string_view(text, ::strnlen(text, kTextSlotSize - 1)));
	CopyCut(ring.channelSlots[slot], kChannelSlotSize, channel);
	ring.writeIndex = (slot + 1) % kRingSlots;
	return ring.writeIndex != ring.readIndex % kRingSlots;
}

void InitialiseInitState(InitState& state)
{
	std::memset(&state, 0, sizeof(state));
	state.flags[1] = 1;
}
}
