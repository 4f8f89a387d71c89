/*
 * Turns a buffer of clone commands into LZ4-compressed packets for one client. Writers ask
 * MaybeFlushCloneBuffer for room before each record; when the record might not fit, what is held
 * goes out first as a non-final fragment, and the emptied buffer takes the record. The last
 * fragment is flushed directly, marked final.
 */
#include "CloneFlush.h"

#include "TandemLog.h"

#include "console/Console.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace ky
{
namespace
{
constexpr uint64_t kFrameLimitBytes = 1076;
constexpr size_t kHeaderBytes = 12;
}

bool CloneFrameWouldOverflow(const BitBuffer& buffer, uint64_t furtherBits)
{
	// Rounded up to whole bytes, so 9 bits held count as 2.
	uint64_t held = (uint64_t(buffer.GetCurrentBit()) + 7) / 8;
	return CompressBound(furtherBits / 8 + held) > kFrameLimitBytes;
}

std::vector<uint8_t> CutCloneFrame(BitBuffer& buffer, uint32_t messageType, uint64_t frame, uint32_t* counter,
                                   bool final)
{
	buffer.WriteBits(3, kCloneEndCommand);
	int n = int((uint64_t(buffer.GetCurrentBit()) + 7) / 8);
	std::vector<uint8_t> packet(kHeaderBytes + size_t(LZ4_compressBound(n)), 0);
	// The destination has LZ4's worst-case size, so incompressible input still fits; a result of
	// zero or less would leave just the header.
	int compressed = LZ4_compress_default(reinterpret_cast<const char*>(buffer.GetData()),
	                                      reinterpret_cast<char*>(packet.data() + kHeaderBytes), n,
	                                      LZ4_compressBound(n));
	uint64_t frameWord = frame << 8;
	if (counter)
	{
		// The low byte of the frame word holds the fragment number modulo 128 above a final bit:
		// the third fragment, if final, gives 3 * 2 + 1 = 7. From a counter of zero the first
		// fragment is 1.
		++*counter;
		frameWord |= uint64_t((*counter % 128) * 2 + (final ? 1 : 0));
	}
	std::memcpy(packet.data(), &messageType, 4);
	std::memcpy(packet.data() + 4, &frameWord, 8);
	packet.resize(kHeaderBytes + size_t(std::max(compressed, 0)));
	buffer.SetCurrentBit(0);
	return packet;
}

void FlushCloneBuffer(BitBuffer& buffer, uint32_t messageType, uint64_t frame, const ClientRef& client,
                      uint32_t* counter, bool final)
{
	std::vector<uint8_t> packet = CutCloneFrame(buffer, messageType, frame, counter, final);
	if (packet.size() >= 1300)
	{
		console::DPrintf("net",
		                 "Sending a large packet (%d compressed bytes) to client %d, report if there will be any sync "
		                 "issues\n",
		                 int(packet.size()), client->GetNetId());
	}
	TraceTandem("flushBuffer: sending %d bytes to %d\n", int(packet.size()), client->GetNetId());
	// The transport sends up to the position; the packet's array becomes the
	// message's.
	const size_t length = packet.size();
	net::Buffer message(std::move(packet));
	message.Seek(length);
	client->SendPacket(1, message, NetPacketType_Unreliable);
}

void MaybeFlushCloneBuffer(BitBuffer& buffer, uint32_t messageType, uint64_t frame, const ClientRef& client,
                           uint64_t furtherBits, uint32_t* counter)
{
	if (CloneFrameWouldOverflow(buffer, furtherBits))
	{
		FlushCloneBuffer(buffer, messageType, frame, client, counter, false);
	}
}
}
