/*
 * Checks the cursor, the end flag, the sharing between copies and the growth of net::Buffer. Most
 * cases start from the same four bytes, 1 to 4, so the byte at offset k is k + 1 and a wrong
 * offset shows in the value read. Two tables drive the plain reads and the in-place writes; the
 * single tests cover lengths near the integer limit, failed transfers and what copies see of each
 * other's writes.
 */
#include "NetBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

using net::Buffer;

namespace
{
Buffer FourBytes()
{
	const uint8_t bytes[] = {1, 2, 3, 4};
	return Buffer(bytes, sizeof(bytes));
}

std::vector<uint8_t> BytesOf(const Buffer& buffer)
{
	return {buffer.GetData().begin(), buffer.GetData().end()};
}

// One read from a four-byte buffer: where it starts, how much it asks for, and the state it must
// leave.
struct ReadCase
{
	uint64_t cursor;
	uint64_t length;
	bool succeeds;
	bool endFlag;
	uint64_t cursorAfter;
};

class BufferReads : public testing::TestWithParam<ReadCase>
{
};

TEST_P(BufferReads, ReadOfFourByteBufferFromCursor)
{
	const auto& c = GetParam();
	Buffer buffer = FourBytes();
	buffer.Seek(c.cursor);

	std::array<uint8_t, 8> out;
	// A filler that is neither a buffer byte nor zero, so both bytes left alone and bytes zeroed
	// by a failed read can be told apart.
	out.fill(0xEE);
	bool ok = buffer.Read(out.data(), c.length);

	EXPECT_EQ(ok, c.succeeds);
	// IsAtEnd is also true without the flag when the cursor stands at the length, here 4.
	EXPECT_EQ(buffer.IsAtEnd(), c.endFlag || c.cursorAfter == 4);
	EXPECT_EQ(buffer.GetCurOffset(), c.cursorAfter);
	for (uint64_t i = 0; i < c.length; ++i)
	{
		EXPECT_EQ(out[i], ok ? static_cast<uint8_t>(c.cursor + i + 1) : 0) << i;
	}
	for (uint64_t i = c.length; i < out.size(); ++i)
	{
		EXPECT_EQ(out[i], 0xEE) << "wrote past the destination at " << i;
	}
}

INSTANTIATE_TEST_SUITE_P(Table, BufferReads,
                         testing::Values(ReadCase{0, 4, true, true, 4},  // ends exactly at the last byte
                                         ReadCase{0, 3, true, false, 3},
                                         ReadCase{2, 4, false, true, 2}, // short: zeros, cursor stays
                                         ReadCase{2, 2, true, true, 4},
                                         ReadCase{4, 0, true, true, 4},  // zero bytes at the end
                                         ReadCase{0, 0, true, false, 0},
                                         ReadCase{3, 5, false, true, 3}));

TEST(Buffer, CanReadAndEndsAfterReadAtCursorTwo)
{
	Buffer buffer = FourBytes();
	buffer.Seek(2);
	EXPECT_TRUE(buffer.CanRead(2));
	EXPECT_FALSE(buffer.CanRead(3));
	EXPECT_TRUE(buffer.EndsAfterRead(2));
	EXPECT_FALSE(buffer.EndsAfterRead(1));
	EXPECT_EQ(buffer.GetRemainingBytes(), 2u);
}

TEST(Buffer, WireLengthsNearTheTopOfTheRangeDoNotWrapTheBoundCheck)
{
	Buffer buffer = FourBytes();
	buffer.Seek(2);
	// Two below 2^64: added to the cursor at 2 it would wrap to 0 and seem to fit.
	constexpr uint64_t huge = std::numeric_limits<uint64_t>::max() - 1;
	EXPECT_FALSE(buffer.CanRead(huge));
	EXPECT_TRUE(buffer.EndsAfterRead(huge));

	Buffer target;
	// The throw comes from making room in the target, which ReadTo does before it looks at the
	// source, so the source cursor has not moved.
	EXPECT_THROW(buffer.ReadTo(target, huge), std::bad_alloc);
	EXPECT_EQ(buffer.GetCurOffset(), 2u);
}

TEST(Buffer, WriteOverwritesThenAppends)
{
	Buffer buffer = FourBytes();
	buffer.Seek(2);
	const uint8_t bytes[] = {7, 8, 9};
	// Two of the three bytes replace 3 and 4, the last one extends the length to 5.
	buffer.Write(bytes, 3);
	EXPECT_EQ(buffer.GetLength(), 5u);
	EXPECT_EQ(buffer.GetCurOffset(), 5u);
	EXPECT_EQ(BytesOf(buffer), (std::vector<uint8_t>{1, 2, 7, 8, 9}));
}

TEST(Buffer, SeekPastTheEndIsIgnored)
{
	Buffer buffer = FourBytes();
	buffer.Seek(1);
	buffer.Seek(10);
	EXPECT_EQ(buffer.GetCurOffset(), 1u);
	buffer.Seek(4);
	EXPECT_EQ(buffer.GetCurOffset(), 4u);
}

TEST(Buffer, CopiesShareBytesAndClonesDoNot)
{
	Buffer original = FourBytes();
	Buffer copy = original;
	// Goes to offset 0 of the shared bytes; only the cursor of the copy moves.
	copy.Write<uint8_t>(42);
	EXPECT_EQ(original.GetData()[0], 42);
	EXPECT_EQ(original.GetCurOffset(), 0u);

	Buffer clone = original.Clone();
	clone.Write<uint8_t>(99);
	EXPECT_EQ(original.GetData()[0], 42);
	EXPECT_EQ(clone.GetData()[0], 99);
}

TEST(Buffer, BytesOutliveTheBufferThroughACopy)
{
	Buffer kept;
	{
		Buffer buffer = FourBytes();
		// The assignment adds a holder, so the end of this block does not free the bytes.
		kept = buffer;
	}
	EXPECT_EQ(BytesOf(kept), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(Buffer, GrowthPastTheRoomKeepsTheBytesAndCopiesSeeIt)
{
	Buffer buffer = Buffer::WithRoom(2);
	Buffer copy = buffer;
	const uint8_t bytes[] = {1, 2, 3, 4, 5};
	buffer.Write(bytes, 2);
	// The first write fills the room of 2 exactly. This one needs 5, so the bytes move to a new
	// array, which the copy must reach through the shared header.
	buffer.Write(bytes + 2, 3);
	EXPECT_EQ(BytesOf(copy), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
	EXPECT_EQ(copy.GetCurOffset(), 0u);
}

// `room` is what is asked for and `written` what the callback reports; only the second may move
// the cursor and the length.
struct InPlaceCase
{
	uint64_t cursor;
	uint64_t room;
	uint64_t written;
	std::vector<uint8_t> after;
};

class BufferWritesInPlace : public testing::TestWithParam<InPlaceCase>
{
};

TEST_P(BufferWritesInPlace, WritesAtTheCursorAndTheLengthFollowsWhatWasWritten)
{
	const InPlaceCase& c = GetParam();
	Buffer buffer = FourBytes();
	buffer.Seek(c.cursor);
	buffer.WriteInPlace(c.room, [&](uint8_t* place) {
		for (uint64_t i = 0; i < c.written; ++i)
		{
			// Counts down from 9, values the buffer does not hold at the start.
			place[i] = uint8_t(9 - i);
		}
		return c.written;
	});
	EXPECT_EQ(BytesOf(buffer), c.after);
	EXPECT_EQ(buffer.GetCurOffset(), c.cursor + c.written);
}

INSTANTIATE_TEST_SUITE_P(Table, BufferWritesInPlace,
                         testing::Values(InPlaceCase{1, 16, 2, {1, 9, 8, 4}},      // inside: the length stays
                                         InPlaceCase{3, 16, 3, {1, 2, 3, 9, 8, 7}}, // past the end, room unused
                                         InPlaceCase{4, 100, 0, {1, 2, 3, 4}},      // nothing written
                                         InPlaceCase{0, 4, 4, {9, 8, 7, 6}}));

TEST(Buffer, FailedReadToStillGrowsTheTarget)
{
	Buffer source = FourBytes();
	source.Seek(3);
	Buffer target(2);
	target.Seek(1);
	// One byte remains in the source and four are asked for. The target, two zero bytes with its
	// cursor at 1, still grows to 1 + 4 = 5.
	EXPECT_FALSE(source.ReadTo(target, 4));
	EXPECT_EQ(target.GetLength(), 5u);
	EXPECT_EQ(BytesOf(target), (std::vector<uint8_t>(5, 0)));
	EXPECT_EQ(source.GetCurOffset(), 3u);
	// Unlike a short Read, a failed ReadTo leaves the end flag down.
	EXPECT_FALSE(source.IsAtEnd());
	EXPECT_EQ(target.GetCurOffset(), 1u);
}

TEST(Buffer, ReadToMovesBothCursors)
{
	Buffer source = FourBytes();
	Buffer target;
	EXPECT_TRUE(source.ReadTo(target, 3));
	EXPECT_EQ(source.GetCurOffset(), 3u);
	EXPECT_EQ(target.GetCurOffset(), 3u);
	EXPECT_EQ(BytesOf(target), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Buffer, ResetKeepsTheEndFlag)
{
	Buffer buffer = FourBytes();
	uint8_t out[8];
	buffer.Read(out, 8);
	buffer.Reset();
	EXPECT_EQ(buffer.GetCurOffset(), 0u);
	// The cursor is back at 0, so only the flag from the short read can make this true.
	EXPECT_TRUE(buffer.IsAtEnd());
}

TEST(Buffer, NumbersAreRawLittleEndianBytes)
{
	Buffer buffer;
	buffer.Write<uint32_t>(0x04030201u);
	buffer.Write<uint16_t>(0x0605);
	EXPECT_EQ(BytesOf(buffer), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
	buffer.Reset();
	EXPECT_EQ(buffer.Read<uint32_t>(), 0x04030201u);
	EXPECT_EQ(buffer.Read<uint16_t>(), 0x0605);
	// All six bytes are used up, so this read falls short and yields the zeros Read writes on
	// failure.
	EXPECT_EQ(buffer.Read<uint32_t>(), 0u);
	EXPECT_TRUE(buffer.IsAtEnd());
}
}
