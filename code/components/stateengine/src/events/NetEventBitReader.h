#pragma once

// Reads the bit-packed body of a network game event in place, most
// significant bit first. The edges are the clients' wire rules:
//  - a 13-bit field is 16 bits wide while the server runs in length-hack mode;
//  - a multi-bit read that would pass the end still moves the position by its
//    width and fails, leaving the output as it was, so every later read of
//    the body fails too;
//  - a single bit (ReadBit) at or past the end is false and moves nothing.
// It never copies or allocates: the bytes must outlive the reader.

#include "core/GameModeFlags.h"

#include <cstddef>
#include <cstdint>

namespace ky
{
class NetEventBitReader
{
public:
	NetEventBitReader(const uint8_t* data, size_t byteCount)
	    : m_data(data), m_bitLimit(int32_t(byteCount * 8))
	{
	}

	// 1 to 32 bits.
	bool ReadBits(uint32_t* out, int bitCount)
	{
		if (bitCount == 13 && IsLengthHack())
		{
			bitCount = 16;
		}
		if (bitCount < 1 || bitCount > 32)
		{
			return false;
		}
		if (int64_t(m_bitPosition) + bitCount > m_bitLimit)
		{
			m_bitPosition += bitCount;
			return false;
		}
		uint32_t value = 0;
		for (int i = 0; i < bitCount; ++i, ++m_bitPosition)
		{
			value = value << 1 | ((m_data[m_bitPosition >> 3] >> (7 - (m_bitPosition & 7))) & 1);
		}
		*out = value;
		return true;
	}

	bool ReadBit()
	{
		if (m_bitPosition < 0 || m_bitPosition >= m_bitLimit)
		{
			return false;
		}
		bool bit = (m_data[m_bitPosition >> 3] >> (7 - (m_bitPosition & 7))) & 1;
		++m_bitPosition;
		return bit;
	}

	int32_t GetPosition() const { return m_bitPosition; }

private:
	const uint8_t* m_data;
	int32_t m_bitPosition = 0;
	int32_t m_bitLimit;
};
}
