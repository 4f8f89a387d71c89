/*
 * Checks how ky::BitBuffer packs fields into a byte array, most significant bit first, at a cursor
 * that need not sit on a byte boundary. The cases place the cursor with SetCurrentBit, write or
 * read, then compare bytes, value and cursor. Past the end the calls differ: ReadBits fails but
 * still advances, while ReadBit, ReadBitArray and the write calls leave the cursor where it was.
 * The sweeps over widths and offsets compare with ReferenceBit or a plain bit loop, so a writer
 * and a reader that share one mistake cannot hide it. Their random seeds are fixed, so a failure
 * repeats.
 */
#include "BitBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using ky::BitBuffer;

// Bit 0 is the top bit of byte 0, and bit 9 is the 0x40 bit of byte 1. There is no bounds check,
// so callers keep bit inside the array.
bool ReferenceBit(const std::vector<uint8_t>& bytes, int bit)
{
	return (bytes[bit / 8] >> (7 - bit % 8)) & 1;
}

// 5 is 101 in three bits: 1 and 0 fill bits 6 and 7 (0x02), and the last 1 becomes bit 8, the top
// of the next byte (0x80). Nine bits used round up to a data length of 2.
TEST(BitBuffer, WritesAFieldAcrossAByteBoundary)
{
	BitBuffer buffer(size_t(4));
	buffer.SetCurrentBit(6);
	buffer.WriteBits(3, 5);
	EXPECT_EQ(buffer.GetBytes()[0], 0x02);
	EXPECT_EQ(buffer.GetBytes()[1], 0x80);
	EXPECT_EQ(buffer.GetCurrentBit(), 9);
	EXPECT_EQ(buffer.GetDataLength(), 2);
}

TEST(BitBuffer, ReadPastTheLimitFailsAndStillAdvances)
{
	std::vector<uint8_t> bytes{ 0xFF, 0xFF };
	BitBuffer buffer(bytes);
	buffer.SetCurrentBit(buffer.GetMaxBit() - 3);
	uint32_t value = 77;
	EXPECT_FALSE(buffer.ReadBits(&value, 5));
	// A failed read leaves the caller's variable alone, so 77 survives.
	EXPECT_EQ(value, 77u);
	EXPECT_EQ(buffer.GetCurrentBit(), buffer.GetMaxBit() + 2);
	EXPECT_FALSE(buffer.ReadBits(&value, 1));

	// Reads of 5 bits move the cursor to 5, 10, 15 and 20, so a loop that runs until the limit
	// ends although its last read fails. The cap of 100 turns a stuck cursor into a failed count
	// instead of a hang.
	int reads = 0;
	buffer.SetCurrentBit(0);
	while (buffer.GetCurrentBit() < buffer.GetMaxBit() && reads < 100)
	{
		buffer.ReadBits(&value, 5);
		++reads;
	}
	EXPECT_EQ(reads, 4);
}

// A buffer refilled with a shorter body has that body's limit and array,
// not the longer one's it held before.
TEST(BitBuffer, AssignedBufferActsAsAFreshOne)
{
	const std::vector<uint8_t> longer{ 0xFF, 0xFF, 0xFF, 0xFF };
	const std::vector<uint8_t> shorter{ 0xA5 };
	BitBuffer buffer(longer);
	// Moved off 0 so that the check below proves Assign rewinds the cursor.
	buffer.SetCurrentBit(12);
	buffer.Assign(shorter);
	BitBuffer fresh(shorter);
	EXPECT_EQ(buffer.GetCurrentBit(), 0);
	EXPECT_EQ(buffer.GetMaxBit(), fresh.GetMaxBit());
	EXPECT_EQ(buffer.GetBytes(), fresh.GetBytes());
	uint32_t value = 0;
	EXPECT_TRUE(buffer.ReadBits(&value, 8));
	EXPECT_EQ(value, 0xA5u);
	EXPECT_FALSE(buffer.ReadBits(&value, 1));
	EXPECT_FALSE(buffer.ReadBit());
	// An empty body is valid: its limit is 0 and the first read already fails.
	buffer.Assign({});
	EXPECT_EQ(buffer.GetMaxBit(), 0);
	EXPECT_FALSE(buffer.ReadBit());
}

// A field that does not fit is dropped whole. Writing the three bits that do fit would leave a
// cut-off field in the bytes.
TEST(BitBuffer, WritePastTheLimitChangesNothing)
{
	BitBuffer buffer(size_t(2));
	buffer.SetCurrentBit(buffer.GetMaxBit() - 3);
	buffer.WriteBits(5, 31);
	buffer.WriteBits16(5, 31);
	EXPECT_EQ(buffer.GetCurrentBit(), buffer.GetMaxBit() - 3);
	EXPECT_EQ(buffer.GetBytes(), (std::vector<uint8_t>{ 0, 0 }));
	buffer.SetCurrentBit(buffer.GetMaxBit() - 3);
	buffer.WriteBits4(15);
	EXPECT_EQ(buffer.GetCurrentBit(), buffer.GetMaxBit() - 3);
}

// Off a byte boundary, 32 bits touch five bytes: the low half of 0x0A, three whole bytes and the
// high half of 0x23. The fifth is the array's last, so the read has to work with no spare bytes
// behind it.
TEST(BitBuffer, UnalignedWordEndingInTheLastByte)
{
	std::vector<uint8_t> bytes{ 0x0A, 0xBC, 0xDE, 0xF1, 0x23 };
	BitBuffer buffer(bytes);
	buffer.SetCurrentBit(4);
	uint32_t value = 0;
	ASSERT_TRUE(buffer.ReadBits(&value, 32));
	EXPECT_EQ(value, 0xABCDEF12u);
	EXPECT_EQ(buffer.GetCurrentBit(), 36);
}

TEST(BitBuffer, SingleBitsAreBoundedByTheArrayNotTheLimit)
{
	std::vector<uint8_t> bytes{ 0x01 };
	BitBuffer buffer(bytes);
	buffer.SetCurrentBit(7);
	EXPECT_TRUE(buffer.ReadBit());
	EXPECT_EQ(buffer.GetCurrentBit(), 8);
	EXPECT_FALSE(buffer.ReadBit());
	EXPECT_EQ(buffer.GetCurrentBit(), 8);
	buffer.WriteBit(true);
	EXPECT_EQ(buffer.GetCurrentBit(), 8);
	EXPECT_EQ(buffer.GetBytes(), (std::vector<uint8_t>{ 0x01 }));

	// Bit 0 turns 0x01 into 0x81. The false goes to bit 1 and must not disturb the 1 already in
	// bit 7.
	buffer.SetCurrentBit(0);
	buffer.WriteBit(true);
	buffer.WriteBit(false);
	EXPECT_EQ(buffer.GetBytes()[0], 0x81);
}

// The messages' 13-bit fields are read at 13 bits or, in the length-hack
// mode, at 16: the buffer takes either width as given (it links nothing that
// could tell it the mode) and the fields after them start where they end.
TEST(BitBuffer, AThirteenBitFieldIsReadAtTheWidthItsCallerGives)
{
	struct Case
	{
		int width;
		uint32_t stored;
	};
	for (const Case& c : { Case{ 13, 0x1FFF }, Case{ 16, 0xFFFF }, Case{ 12, 0x0FFF } })
	{
		BitBuffer writer(size_t(8));
		// All ones at any width, so the value read back shows exactly how many bits were stored.
		writer.WriteBits(c.width, 0xFFFFFFFF);
		// A marker right behind the field: it reads back as 0xBEEF only if writer and reader both
		// moved by exactly the field's width.
		writer.WriteBits(16, 0xBEEF);
		EXPECT_EQ(writer.GetCurrentBit(), c.width + 16);

		BitBuffer reader(writer.GetBytes());
		uint32_t value = 0;
		ASSERT_TRUE(reader.ReadBits(&value, c.width));
		EXPECT_EQ(value, c.stored) << "width " << c.width;
		EXPECT_EQ(reader.GetCurrentBit(), c.width);
		ASSERT_TRUE(reader.ReadBits(&value, 16));
		EXPECT_EQ(value, 0xBEEFu) << "width " << c.width;
	}

	// The same bytes read both ways: a 16-bit object id read at 13 bits is
	// its top 13.
	BitBuffer wide(size_t(4));
	// 0xFFFE >> 3 is 0x1FFF. The three bits left over, 110, would be taken as the start of the
	// next field.
	wide.WriteBits(16, 0xFFFE);
	for (const Case& c : { Case{ 16, 0xFFFE }, Case{ 13, 0x1FFF } })
	{
		BitBuffer reader(wide.GetBytes());
		uint32_t value = 0;
		ASSERT_TRUE(reader.ReadBits(&value, c.width));
		EXPECT_EQ(value, c.stored) << "width " << c.width;
	}
}

// The low 13 bits of 0xFFFF2345 are 0x0345. Read back as 16 bits they are followed by three
// untouched zeros, which gives 0x0345 << 3, or 0x1A28.
TEST(BitBuffer, WideWriteKeepsOnlyTheLowBits)
{
	BitBuffer buffer(size_t(4));
	buffer.WriteBits(13, 0xFFFF2345);
	uint32_t value = 0;
	buffer.SetCurrentBit(0);
	buffer.ReadBits(&value, 16);
	EXPECT_EQ(value, (0x2345u & 0x1FFF) << 3);
}

TEST(BitBuffer, ArrayFormsAtTheLimitDoNothing)
{
	std::vector<uint8_t> bytes{ 0xAA, 0x55 };
	BitBuffer buffer(bytes);
	uint8_t dest[2] = { 0x11, 0x22 };
	// Seven bits from bit 10 would end at 17, one past the 16 there are, so not even the six that
	// exist are copied.
	buffer.SetCurrentBit(10);
	buffer.ReadBitArray(dest, 7);
	EXPECT_EQ(dest[0], 0x11);
	EXPECT_EQ(dest[1], 0x22);
	EXPECT_EQ(buffer.GetCurrentBit(), 10);

	// A count of 0 at unaligned offsets must not touch the partly covered first byte.
	BitBuffer::CopyBits(dest, bytes.data(), 0, 3, 5);
	EXPECT_EQ(dest[0], 0x11);
	EXPECT_EQ(dest[1], 0x22);
}

TEST(BitBuffer, CopyBitsMatchesABitByBitCopyAtEveryOffset)
{
	std::mt19937 random(29);
	std::vector<uint8_t> source(40);
	for (auto& b : source)
	{
		b = uint8_t(random());
	}
	for (int srcOffset = 0; srcOffset < 9; ++srcOffset)
	{
		for (int destOffset = 0; destOffset < 9; ++destOffset)
		{
			// Lengths on both sides of 8, 16, 64 and 120 bits, where a copy in larger steps would
			// change over. The longest, 311 from offset 8, ends at bit 319, the last of the 40
			// bytes.
			for (int n : { 1, 7, 8, 9, 15, 16, 17, 40, 63, 64, 65, 80, 119, 120, 121, 248, 311 })
			{
				// The 0x5A fill mixes ones and zeros, so a stray write outside the copied range
				// shows up.
				std::vector<uint8_t> dest(40, 0x5A);
				std::vector<uint8_t> expected = dest;
				for (int i = 0; i < n; ++i)
				{
					int bit = destOffset + i;
					uint8_t mask = uint8_t(0x80 >> (bit % 8));
					expected[bit / 8] = ReferenceBit(source, srcOffset + i) ? (expected[bit / 8] | mask) : (expected[bit / 8] & ~mask);
				}
				BitBuffer::CopyBits(dest.data(), source.data(), n, destOffset, srcOffset);
				ASSERT_EQ(dest, expected) << "src " << srcOffset << " dest " << destOffset << " n " << n;
			}
		}
	}
}

TEST(BitBuffer, FieldsRoundTripAtEveryWidthAndOffset)
{
	std::mt19937 random(7);
	for (int width = 1; width <= 32; ++width)
	{
		for (int offset = 0; offset < 8; ++offset)
		{
			// Width 32 has its own mask because shifting a 32-bit 1 by 32 is undefined.
			uint32_t value = uint32_t(random()) & (width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1));
			BitBuffer writer(size_t(6));
			writer.SetCurrentBit(offset);
			writer.WriteBits(width, value);
			for (int bit = 0; bit < width; ++bit)
			{
				ASSERT_EQ(ReferenceBit(writer.GetBytes(), offset + bit), bool((value >> (width - 1 - bit)) & 1));
			}
			BitBuffer reader(writer.GetBytes());
			reader.SetCurrentBit(offset);
			uint32_t read = 0;
			ASSERT_TRUE(reader.ReadBits(&read, width));
			ASSERT_EQ(read, value) << "width " << width << " offset " << offset;
		}
	}
}

TEST(BitBuffer, AFieldWrittenAnywhereChangesOnlyItsBits)
{
	// Near the array's end as well as far from it: every byte but those of
	// the field keeps what it held, in both the array and the bits around.
	std::mt19937 random(11);
	for (int width : { 1, 3, 8, 12, 13, 16, 17, 25, 31, 32 })
	{
		for (int offset = 0; offset + width <= 12 * 8; ++offset)
		{
			std::vector<uint8_t> before(12);
			for (auto& b : before)
			{
				b = uint8_t(random());
			}
			BitBuffer writer(before);
			// Not masked to the width, so higher bits that leak into the neighbours fail the case
			// too.
			const uint32_t value = uint32_t(random());
			writer.SetCurrentBit(offset);
			writer.WriteBits(width, value);
			ASSERT_EQ(writer.GetCurrentBit(), offset + width);
			for (int bit = 0; bit < 12 * 8; ++bit)
			{
				const bool inField = bit >= offset && bit < offset + width;
				const bool expected = inField ? bool((value >> (width - 1 - (bit - offset))) & 1) : ReferenceBit(before, bit);
				ASSERT_EQ(ReferenceBit(writer.GetBytes(), bit), expected) << "width " << width << " offset " << offset << " bit " << bit;
			}
		}
	}
}

// From bit 4 the 64 bits are 0x1020304050607080. The first half is dropped, yet the cursor moves
// over all 64.
TEST(BitBuffer, SixtyFourBitReadKeepsTheLowWord)
{
	std::vector<uint8_t> bytes{ 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09 };
	BitBuffer buffer(bytes);
	buffer.SetCurrentBit(4);
	uint32_t value = 0;
	ASSERT_TRUE(buffer.ReadBits(&value, 64));
	EXPECT_EQ(value, 0x50607080u);
	EXPECT_EQ(buffer.GetCurrentBit(), 68);
}

// The first ten bits are a set sign and a magnitude of 0. Since -0.0f == 0.0f holds, only signbit
// can tell the two apart. From bit 16 ten ones are the sign and the full magnitude, which gives
// -4.
TEST(BitBuffer, SignedFloatHasNoNegativeZero)
{
	std::vector<uint8_t> bytes{ 0x80, 0x00, 0xFF, 0xC0 };
	BitBuffer buffer(bytes);
	float zero = buffer.ReadSignedFloat(10, 4.0f);
	EXPECT_EQ(zero, 0.0f);
	EXPECT_FALSE(std::signbit(zero));
	buffer.SetCurrentBit(16);
	EXPECT_FLOAT_EQ(buffer.ReadSignedFloat(10, 4.0f), -4.0f);
}
}
