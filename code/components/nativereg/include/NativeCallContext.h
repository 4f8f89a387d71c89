#pragma once

// The block a script runtime fills for one native call. Every argument and
// result takes one 8-byte slot: integers, pointers and handles whole, a
// float or a 32-bit integer in the low bytes.

#include <bit>
#include <cstdint>

namespace ky
{
constexpr int kMaxNativeSlots = 32;

// Marks a text result that carries its length: slot 0 the bytes, slot 1 the
// length, this value in the low 32 bits of slot 2.
constexpr uint32_t kBinaryTextResultMarker = 0xFEED1212;

struct NativeCallContext
{
	uint64_t slots[kMaxNativeSlots];
	int32_t numArguments;
	int32_t numResults;
	uint64_t nativeIdentifier;
};

static_assert(sizeof(NativeCallContext) == kMaxNativeSlots * 8 + 16);

// A float's slot: its bits in the low 4 bytes, the high bytes zero.
inline uint64_t FloatSlot(float value)
{
	return std::bit_cast<uint32_t>(value);
}

// The float in a slot's low 4 bytes; a native may leave the high bytes dirty.
inline float LowFloat(uint64_t slot)
{
	return std::bit_cast<float>(static_cast<uint32_t>(slot));
}
}
