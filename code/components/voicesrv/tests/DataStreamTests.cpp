// The varint byte stream of voice packets: sizes, the negative forms, the
// round trip and running past the end.

#include "PacketDataStream.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace ky
{
namespace
{
// Gives back the bytes written up to Position, not the whole buffer. The longest form tested here
// takes 9 bytes, so 16 leave room and IsOk must hold.
std::vector<uint8_t> Encoded(int64_t value)
{
	std::array<uint8_t, 16> buffer{};
	PacketDataStream stream(buffer.data(), int32_t(buffer.size()));
	stream.AppendVarint(value);
	EXPECT_TRUE(stream.IsOk());
	return {buffer.begin(), buffer.begin() + stream.Position()};
}

struct EncodingCase
{
	int64_t value;
	std::vector<uint8_t> bytes;
};

TEST(DataStream, WritesTheShortestForm)
{
	// Each pair of neighbours sits on a size boundary: 0x3FFF is the last value of two bytes,
	// 0x4000 the first of three. Negatives use the complement: -1 to -4 put ~value in the low two
	// bits of 0xFC, while -5 writes 0xF8 and then the varint of ~(-5) = 4.
	const EncodingCase cases[] = {
		{0, {0x00}},
		{127, {0x7F}},
		{128, {0x80, 0x80}},
		{0x3FFF, {0xBF, 0xFF}},
		{0x4000, {0xC0, 0x40, 0x00}},
		{0x1FFFFF, {0xDF, 0xFF, 0xFF}},
		{0x200000, {0xE0, 0x20, 0x00, 0x00}},
		{0xFFFFFFF, {0xEF, 0xFF, 0xFF, 0xFF}},
		{0x10000000, {0xF0, 0x10, 0x00, 0x00, 0x00}},
		{0xFFFFFFFF, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
		{0x100000000, {0xF4, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
		{-1, {0xFC}},
		{-4, {0xFF}},
		{-5, {0xF8, 0x04}},
		{-129, {0xF8, 0x80, 0x80}},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Encoded(c.value), c.bytes) << c.value;
	}
}

TEST(DataStream, ReadsBackEveryValueWritten)
{
	const int64_t values[] = {0, 1, 127, 128, 0x3FFF, 0x4000, 0x1FFFFF, 0x200000, 0xFFFFFFF, 0x10000000,
	                          0xFFFFFFFF, 0x100000000, INT64_MAX, -1, -2, -3, -4, -5, -1000, -0x100000000,
	                          INT64_MIN};
	for (int64_t value : values)
	{
		auto bytes = Encoded(value);
		PacketDataStream reader(static_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
		EXPECT_EQ(reader.ReadVarint(), value);
		EXPECT_TRUE(reader.IsOk()) << value;
		EXPECT_EQ(reader.Position(), bytes.size()) << value;
	}
}

TEST(DataStream, WritingPastTheEndKeepsWhatFitsAndCountsTheRest)
{
	// The 0xAA bytes are guards: the stream is told of 2 bytes, so a change in buffer[2] shows an
	// overrun.
	std::array<uint8_t, 4> buffer{0xAA, 0xAA, 0xAA, 0xAA};
	PacketDataStream stream(buffer.data(), 2);
	stream.AppendVarint(0x4000);
	EXPECT_FALSE(stream.IsOk());
	EXPECT_EQ(stream.Position(), 2u);
	EXPECT_EQ(stream.Overshoot(), 1u);
	EXPECT_EQ(buffer[0], 0xC0);
	EXPECT_EQ(buffer[1], 0x40);
	EXPECT_EQ(buffer[2], 0xAA);

	// One byte of room is left when the 5-byte block arrives. The block is not split: that byte
	// becomes 0 and the other 4 are counted as overshoot.
	PacketDataStream bytes(buffer.data(), 3);
	const uint8_t five[] = {1, 2, 3, 4, 5};
	bytes.AppendBytes(five, 2);
	bytes.AppendBytes(five, 5);
	EXPECT_FALSE(bytes.IsOk());
	EXPECT_EQ(bytes.Position(), 3u);
	EXPECT_EQ(bytes.Overshoot(), 4u);
	EXPECT_EQ(buffer[2], 0) << "the room left is zero-filled";
	EXPECT_EQ(buffer[3], 0xAA);
}

TEST(DataStream, ReadingPastTheEndGivesZerosAndClearsOk)
{
	// 0xC0 announces a three-byte form, so the cut value reads as 0x40 << 8 = 0x4000.
	const uint8_t cut[] = {0xC0, 0x40};
	PacketDataStream reader(cut, 2);
	EXPECT_EQ(reader.ReadVarint(), 0x4000) << "the missing byte counts as zero";
	EXPECT_FALSE(reader.IsOk());

	PacketDataStream empty(cut, 0);
	EXPECT_EQ(empty.ReadVarint(), 0);
	EXPECT_FALSE(empty.IsOk());
	PacketDataStream end(cut, 1);
	end.ReadByte();
	EXPECT_EQ(end.ReadByte(), 0);
	EXPECT_EQ(end.Position(), 1u);
	EXPECT_FALSE(end.IsOk());
}

TEST(DataStream, SkipsExactlyToTheCapacityButNoFurther)
{
	const uint8_t bytes[4] = {};
	PacketDataStream reader(bytes, 4);
	EXPECT_EQ(reader.Skip(4), 4u);
	EXPECT_TRUE(reader.IsOk());
	// From position 1 a skip of 4 would end at 5. It is refused whole, returning 0 and leaving the
	// position at 1, not moved up to the end.
	PacketDataStream over(bytes, 4);
	over.Skip(1);
	EXPECT_EQ(over.Skip(4), 0u);
	EXPECT_EQ(over.Position(), 1u);
	EXPECT_FALSE(over.IsOk());
}
}
}
