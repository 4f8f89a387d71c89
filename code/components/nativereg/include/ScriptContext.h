#pragma once

// The block a script runtime fills for one native call, and the view of it
// a native handler receives. Every argument and result takes one 8-byte
// slot: integers, pointers and handles whole, a float or a 32-bit integer in
// the low bytes.

#include "CutTextArguments.h"

#include <fmt/printf.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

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

class ScriptContext
{
public:
	ScriptContext(uint64_t* slots, int32_t numArguments) : m_slots(slots), m_numArguments(numArguments) {}

	int32_t GetArgumentCount() const { return m_numArguments; }
	int32_t GetResultCount() const { return m_numResults; }

	// The slot as T, from its low bytes; the index is not range-checked.
	template<typename T>
	T GetArgument(int index) const
	{
		static_assert(sizeof(T) <= sizeof(uint64_t) && std::is_trivially_copyable_v<T>);
		T value;
		std::memcpy(&value, &m_slots[index], sizeof(T));
		return value;
	}

	// A pointer argument that must not be null; the error text is what the
	// script sees as the native's failure.
	template<typename T>
	T CheckArgument(int index) const
	{
		static_assert(std::is_pointer_v<T>);
		T value = GetArgument<T>(index);
		if (value == nullptr)
		{
			throw std::runtime_error(fmt::sprintf("Argument at index %d was null.", index));
		}
		return value;
	}

	// A text argument that held a zero byte before its end, so that it
	// arrives cut short there (CutTextArguments.h).
	bool IsCutText(int index) const { return IsCutTextArgument(&m_slots[index]); }

	template<typename T>
	void SetResult(const T& value)
	{
		static_assert(sizeof(T) <= sizeof(uint64_t) && std::is_trivially_copyable_v<T>);
		m_slots[0] = 0;
		std::memcpy(&m_slots[0], &value, sizeof(T));
		m_numResults = 1;
		m_numArguments = 0;
	}

	template<typename T>
	T GetResult() const
	{
		return GetArgument<T>(0);
	}

	uint64_t* GetSlots() const { return m_slots; }

private:
	uint64_t* m_slots;
	int32_t m_numArguments;
	int32_t m_numResults = 0;
};
}
