#pragma once

// A byte stream over a caller's buffer for the variable-length integers of
// voice packets. It never reads or writes outside the buffer: running past
// the end clears `ok` (and counts what did not fit when writing), so a
// caller checks once at the end instead of after every step.

#include <cstddef>
#include <cstdint>

struct PacketDataStream
{
	uint8_t* buffer = nullptr;
	uint32_t position = 0;
	int32_t capacity = 0;
	uint32_t overshoot = 0;
	bool ok = true;
};

PacketDataStream PdsCreate(uint8_t* buffer, int32_t capacity);
// A reader over bytes it never writes to.
PacketDataStream PdsCreate(const uint8_t* buffer, int32_t capacity);

void PdsAppendVarint(PacketDataStream& stream, int64_t value);
void PdsAppendBytes(PacketDataStream& stream, const uint8_t* bytes, uint32_t count);
int64_t PdsReadVarint(PacketDataStream& stream);
uint8_t PdsReadByte(PacketDataStream& stream);
// count when it moved that far, else 0 with the position unchanged.
uint32_t PdsSkip(PacketDataStream& stream, uint32_t count);
