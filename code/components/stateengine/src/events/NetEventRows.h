/*
 * Small constexpr builders that fill in the Row and Term values record formats are made from. A
 * basic builder such as U or Position makes a row; When, Wider and Then take a row by value and
 * return a changed copy, so they nest around a basic builder in one expression. FitsRecord then
 * lets a finished body be checked against the size of a record's slot array.
 */
#pragma once

// The building blocks of the record tables: rows, conditions and the
// multipliers more than one game's records use.

#include "stateengine/src/events/NetEventFormat.h"

#include <initializer_list>

namespace ky::netevent::rows
{
// Conditions.
constexpr Term Set(uint8_t slot)
{
	return {Test::Set, slot, 0};
}
constexpr Term Clear(uint8_t slot)
{
	return {Test::Clear, slot, 0};
}
constexpr Term OneOf(uint8_t slot, std::initializer_list<int> values)
{
	// Each value becomes a bit position, so {1, 3} gives 2 | 8 = 10. Values must lie in 0 to 31,
	// since the mask has 32 bits and a larger shift is undefined.
	uint32_t mask = 0;
	for (int value : values)
	{
		mask |= uint32_t(1) << value;
	}
	return {Test::OneOf, slot, mask};
}
constexpr Term Build(int build)
{
	return {Test::BuildAtLeast, 0, uint32_t(build)};
}
constexpr Term BuildBelow(int build)
{
	return {Test::BuildBelow, 0, uint32_t(build)};
}

// Rows.
constexpr Row U(uint8_t slot, uint8_t bits)
{
	return {.slot = slot, .encoding = Encoding::Unsigned, .bits = bits};
}
constexpr Row Id(uint8_t slot)
{
	return {.slot = slot, .encoding = Encoding::Id, .bits = 13};
}
constexpr Row Flag(uint8_t slot)
{
	return {.slot = slot, .encoding = Encoding::Flag, .bits = 1};
}
constexpr Row Bit(uint8_t slot)
{
	return {.slot = slot, .encoding = Encoding::Bit, .bits = 1};
}
constexpr Row S(uint8_t slot, uint8_t magnitudeBits)
{
	return {.slot = slot, .encoding = Encoding::Signed, .bits = magnitudeBits};
}
constexpr Row F(uint8_t slot, uint8_t bits, float scale, float minus = 0.0f)
{
	// The last argument is stored as the row's offset, 0 unless given.
	return {.slot = slot, .encoding = Encoding::Float, .bits = bits, .scale = scale, .offset = minus};
}
constexpr Row SF(uint8_t slot, uint8_t magnitudeBits, float scale, uint8_t count = 1)
{
	return {.slot = slot, .encoding = Encoding::SignedFloat, .bits = magnitudeBits, .count = count, .scale = scale};
}
constexpr Row Position(uint8_t slot, uint8_t bits)
{
	return {.slot = slot, .encoding = Encoding::Position, .bits = bits, .count = 3};
}
constexpr Row Constant(uint8_t slot, float value)
{
	// No bits are set here; the fixed value travels in the scale field.
	return {.slot = slot, .encoding = Encoding::Constant, .scale = value};
}
constexpr Row Copy(uint8_t slot, uint8_t source, uint8_t count)
{
	return {.slot = slot, .encoding = Encoding::Copy, .count = count, .source = source};
}
constexpr Row Skip(uint8_t bits, uint8_t count = 1)
{
	return {.slot = kNoSlot, .encoding = Encoding::Skip, .bits = bits, .count = count};
}
// A u n count of entries, capped.
constexpr Row Counted(uint8_t list, uint8_t bits, uint8_t cap)
{
	// The cap is carried in source and count stays 0, whereas Slots puts its fixed n in count.
	return {.slot = kNoSlot, .encoding = Encoding::Entries, .bits = bits, .count = 0, .source = cap, .list = list};
}
// n slots, each a bit and, when it is 1, an entry.
constexpr Row Slots(uint8_t list, uint8_t n)
{
	return {.slot = kNoSlot, .encoding = Encoding::Entries, .count = n, .list = list};
}

constexpr Row When(Row row, Term first, Term second = {}, float otherwise = 0.0f)
{
	// Both conditions are replaced together, so a second When around the same row discards the
	// first one's terms.
	row.when = {{first, second}};
	row.otherwise = otherwise;
	return row;
}
constexpr Row Wider(Row row, uint8_t bits, Term when)
{
	row.alternateBits = bits;
	row.alternateWhen = when;
	return row;
}
constexpr Row Then(Row row, Post post)
{
	row.post = post;
	return row;
}

// Whether every row of a body writes inside a record's slots.
constexpr bool FitsRecord(std::span<const Row> body)
{
	for (const Row& row : body)
	{
		// A row covers slot to slot + count - 1: slot 10 with count 3 needs kMaxSlots to be at
		// least 13. Rows with kNoSlot are passed over. Widening to size_t keeps the sum from
		// wrapping at 8 bits.
		if (row.slot != kNoSlot && size_t(row.slot) + row.count > kMaxSlots)
		{
			return false;
		}
	}
	return true;
}

// Multipliers shared by the games' bodies, each computed once.
constexpr float k1_1 = Multiplier(1.1f, Mask(15));
constexpr float k400 = Multiplier(400.0f, Mask(15));
constexpr float k16000 = Multiplier(16000.0f, Mask(31));
constexpr float kByte = Multiplier(1.0f, 255.0);
constexpr float kSeventh = Multiplier(1.0f, 127.0);

using KT = KeyType;
}
