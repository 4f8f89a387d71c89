// The clone stream's frames: a client that lost a frame still decodes the
// next, so every frame must be an LZ4 block of its own, even when one
// thread cuts many in a row from the same compression state.

#include "stateengine/src/tick/CloneFlush.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr uint64_t kPatternBytes = 600;

uint8_t PatternByte(uint64_t i)
{
	return uint8_t(i * 7 % 251);
}

TEST(CloneFrames, EachOfTheFramesAThreadCutsDecodesOnItsOwn)
{
	ky::BitBuffer buffer(2048);
	for (uint64_t frame = 1; frame <= 4; ++frame)
	{
		// The same bytes in every frame: a block that reached back into the
		// frame before would find its best matches there.
		for (uint64_t i = 0; i < kPatternBytes; ++i)
		{
			buffer.WriteBits(8, PatternByte(i));
		}
		const net::Buffer packet = ky::CutCloneFrame(buffer, 0x12345678, frame, nullptr, true);
		ASSERT_GT(packet.GetLength(), 12u);
		std::vector<uint8_t> body(4096);
		const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(packet.GetBuffer() + 12),
		                                  reinterpret_cast<char*>(body.data()), int(packet.GetLength() - 12),
		                                  int(body.size()));
		ASSERT_EQ(n, int(kPatternBytes + 1)) << "frame " << frame;
		for (uint64_t i = 0; i < kPatternBytes; ++i)
		{
			ASSERT_EQ(body[i], PatternByte(i)) << "frame " << frame << ", byte " << i;
		}
		EXPECT_EQ(body[kPatternBytes] >> 5, int(ky::kCloneEndCommand)) << "frame " << frame;
	}
}

TEST(CloneFrames, TheBitsAfterTheEndCommandAreZeroWhateverTheBufferHeldBefore)
{
	ky::BitBuffer buffer(64);
	for (int i = 0; i < 4; ++i)
	{
		buffer.WriteBits(8, 0xFF);
	}
	ky::CutCloneFrame(buffer, 0x12345678, 1, nullptr, true);
	// Three bits and the end command: the byte's last two bits are padding.
	buffer.WriteBits(3, 0x5);
	const net::Buffer packet = ky::CutCloneFrame(buffer, 0x12345678, 2, nullptr, true);
	std::vector<uint8_t> body(16);
	const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(packet.GetBuffer() + 12),
	                                  reinterpret_cast<char*>(body.data()), int(packet.GetLength() - 12), int(body.size()));
	ASSERT_EQ(n, 1);
	EXPECT_EQ(body[0], 0xBC) << "101, then the end's 111 and two zero bits, not the 11 of the frame before";
}
}
