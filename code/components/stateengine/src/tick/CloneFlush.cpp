#include "stateengine/src/tick/CloneFlush.h"

#include "stateengine/src/core/TandemLog.h"

#include "console/Console.h"

#include <lz4.h>

#include <algorithm>

namespace ky
{
namespace
{
constexpr uint64_t kFrameLimitBytes = 1076;
constexpr size_t kHeaderBytes = 12;

// Each thread's compression state, cleared in full once: a one-shot
// compression clears the state's 16 KiB table for every frame, which is
// more than a small frame's compression costs. A fast reset makes the next
// block an independent one all the same, so the frames decode alone.
class FrameCompressor
{
public:
	FrameCompressor() { LZ4_initStream(&m_stream, sizeof(m_stream)); }

	int Compress(const char* source, char* destination, int sourceBytes, int room)
	{
		LZ4_resetStream_fast(&m_stream);
		return LZ4_compress_fast_continue(&m_stream, source, destination, sourceBytes, room, 1);
	}

private:
	LZ4_stream_t m_stream;
};

thread_local FrameCompressor t_compressor;
}

bool CloneFrameWouldOverflow(const BitBuffer& buffer, uint64_t furtherBits)
{
	uint64_t held = (uint64_t(buffer.GetCurrentBit()) + 7) / 8;
	return CompressBound(furtherBits / 8 + held) > kFrameLimitBytes;
}

net::Buffer CutCloneFrame(BitBuffer& buffer, uint32_t messageType, uint64_t frame, uint32_t* counter, bool final)
{
	buffer.WriteBits(3, kCloneEndCommand);
	// The buffer is reused frame after frame: the last byte's bits past the
	// end command still hold an earlier frame's, maybe another client's.
	const uint32_t end = uint32_t(buffer.GetCurrentBit());
	if (end % 8 != 0)
	{
		buffer.GetData()[end / 8] &= uint8_t(0xFF00 >> (end % 8));
	}
	int n = int((uint64_t(end) + 7) / 8);
	uint64_t frameWord = frame << 8;
	if (counter)
	{
		++*counter;
		frameWord |= uint64_t((*counter % 128) * 2 + (final ? 1 : 0));
	}
	// The block is compressed straight behind the header, in the packet's
	// one allocation.
	const int bound = LZ4_compressBound(n);
	net::Buffer packet = net::Buffer::WithRoom(kHeaderBytes + uint64_t(bound));
	packet.Write(messageType);
	packet.Write(frameWord);
	packet.WriteInPlace(uint64_t(bound), [&](uint8_t* place) {
		int compressed = t_compressor.Compress(reinterpret_cast<const char*>(buffer.GetData()),
		                                       reinterpret_cast<char*>(place), n, bound);
		return uint64_t(std::max(compressed, 0));
	});
	buffer.SetCurrentBit(0);
	return packet;
}

void FlushCloneBuffer(BitBuffer& buffer, uint32_t messageType, uint64_t frame, const ClientRef& client,
                      uint32_t* counter, bool final)
{
	// The transport sends up to the cursor, which is the packet's end.
	net::Buffer packet = CutCloneFrame(buffer, messageType, frame, counter, final);
	if (packet.GetLength() >= 1300)
	{
		console::DPrintf("net",
		                 "Sending a large packet (%d compressed bytes) to client %d, report if there will be any sync "
		                 "issues\n",
		                 int(packet.GetLength()), client->GetNetId());
	}
	TraceTandem("flushBuffer: sending %d bytes to %d\n", int(packet.GetLength()), client->GetNetId());
	client->SendPacket(1, packet, NetPacketType_Unreliable);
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
