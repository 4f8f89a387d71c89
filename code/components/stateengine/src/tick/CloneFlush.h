#pragma once

// The frames of the clone stream: a stream of bit-packed commands is cut
// into packets whose LZ4 block stays near 1076 bytes, each sent as
// {u32 message type, u64 frame << 8 | fragment byte, LZ4 block} on channel
// 1, unreliable. msgPackedAcks frames carry fragment byte 0; msgPackedClones
// frames count their packets within one command list.

#include "BitBuffer.h"
#include "clients/Client.h"
#include "NetBuffer.h"

#include <cstdint>

namespace ky
{
constexpr uint32_t kCloneEndCommand = 7;

// LZ4_compressBound for the sizes of one frame.
constexpr uint64_t CompressBound(uint64_t n)
{
	return n + n / 255 + 16;
}

// Whether further bits could take the packet's compressed size past 1076
// bytes.
bool CloneFrameWouldOverflow(const BitBuffer& buffer, uint64_t furtherBits);

// The frame's packet, its cursor at its end: the end command is written
// first; the buffer's position is 0 afterwards. With a counter, the counter
// moves on and the fragment byte holds (counter % 128) * 2 + final.
net::Buffer CutCloneFrame(BitBuffer& buffer, uint32_t messageType, uint64_t frame, uint32_t* counter, bool final);

// Cuts the frame and sends it to the client.
void FlushCloneBuffer(BitBuffer& buffer, uint32_t messageType, uint64_t frame, const ClientRef& client,
                      uint32_t* counter, bool final);

// Flushes (not final) first when the further bits could overflow the frame.
void MaybeFlushCloneBuffer(BitBuffer& buffer, uint32_t messageType, uint64_t frame, const ClientRef& client,
                           uint64_t furtherBits, uint32_t* counter);
}
