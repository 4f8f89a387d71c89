#pragma once

// Fragment packets of the event reassembly: a 108-bit header (event id low
// and high words, 17-bit index and count, 10-bit data length) and the data,
// most significant bit first. Length 0 is an acknowledgement.

#include "KyExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ky
{
constexpr size_t kFragmentBytes = 1023;
constexpr size_t kFragmentHeaderBytes = 14;
constexpr size_t kFragmentPacketBytes = kFragmentHeaderBytes + kFragmentBytes;

struct EventFragment
{
	uint64_t eventId = 0;
	uint32_t index = 0;
	uint32_t count = 0;
	std::string data;
};

// Writes the packet of at most kFragmentBytes of data to `out`, which holds
// kFragmentHeaderBytes more than the data; answers its length.
KY_EXPORT size_t WriteFragmentPacket(uint8_t* out, uint64_t eventId, uint32_t index, uint32_t count,
                                     std::string_view data);
KY_EXPORT std::string WriteFragmentPacket(uint64_t eventId, uint32_t index, uint32_t count, std::string_view data);

// Nothing for a packet shorter than the header, or whose length field claims
// more bytes than the packet holds.
KY_EXPORT std::optional<EventFragment> ReadFragmentPacket(std::string_view packet);
}
