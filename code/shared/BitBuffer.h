#pragma once

// The bit-level message buffer of the entity-state engine. Every clone body
// and every sync-tree node field passes through it, most significant bit
// first and without byte alignment. The edges are part of the wire format:
//  - a multi-bit read past the bit limit fails, yields nothing and still
//    advances the position, so every later read of the message fails too;
//  - a multi-bit write past the limit does nothing, not even advance;
//  - single bits are bounded by the byte array, not by the limit.
// A field is as wide as its caller says: the callers that read or write the
// messages' 13-bit fields choose their width (16 in the length-hack mode),
// so the buffer asks nothing of the server and every copy of it, in every
// library that holds one, behaves alike.
// Fields are read a byte at a time and written as one change of the eight
// bytes from their first where the array holds them; bit arrays are copied
// seven bytes at a time. Nothing allocates.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace ky
{
class BitBuffer
{
public:
	BitBuffer() = default;

	// A buffer over a copy of received bytes: position 0, limit at their end.
	explicit BitBuffer(std::span<const uint8_t> bytes)
		: m_data(bytes.begin(), bytes.end()), m_curBit(0), m_maxBit(int32_t(bytes.size() * 8))
	{
	}

	// Becomes a buffer over a copy of bytes, as the constructor above makes
	// one, keeping the storage it has: the intake reads every clone body
	// through one buffer.
	void Assign(std::span<const uint8_t> bytes)
	{
		m_data.assign(bytes.begin(), bytes.end());
		m_curBit = 0;
		m_maxBit = int32_t(bytes.size() * 8);
	}

	// A zero-filled buffer of byteCount bytes to write into.
	explicit BitBuffer(size_t byteCount)
		: m_data(byteCount, 0), m_curBit(0), m_maxBit(int32_t(byteCount * 8))
	{
	}

	// Reads an n-bit field (1 to 64 bits; only the low 32 reach out).
	bool ReadBits(uint32_t* out, int n)
	{
		if (int64_t(m_curBit) + n > m_maxBit)
		{
			m_curBit += n;
			return false;
		}
		uint32_t value = 0;
		if (n > 32)
		{
			Gather(m_curBit, n - 32);
			value = Gather(m_curBit + (n - 32), 32);
		}
		else
		{
			value = Gather(m_curBit, n);
		}
		m_curBit += n;
		*out = value;
		return true;
	}

	bool ReadBits(uint32_t& out, int n)
	{
		return ReadBits(&out, n);
	}

	void WriteBits(int n, uint32_t value)
	{
		if (int64_t(m_curBit) + n > m_maxBit)
		{
			return;
		}
		const size_t at = size_t(m_curBit) >> 3;
		if (m_data.size() >= 8 && at <= m_data.size() - 8)
		{
			// Every field of every clone body and tree: the eight bytes from
			// its first, changed at once, where the array holds them.
			const int shift = m_curBit & 7;
			const uint64_t ones = (uint64_t(1) << n) - 1;
			const uint64_t mask = (ones << (64 - n)) >> shift;
			const uint64_t field = ((uint64_t(value) & ones) << (64 - n)) >> shift;
			uint64_t held;
			std::memcpy(&held, m_data.data() + at, 8);
			held = __builtin_bswap64((__builtin_bswap64(held) & ~mask) | field);
			std::memcpy(m_data.data() + at, &held, 8);
		}
		else
		{
			Scatter(m_data.data(), m_curBit, n, value);
		}
		m_curBit += n;
	}

	// A field whose width the message format fixes, checked when built.
	template <int N>
		requires(N >= 1 && N <= 32)
	bool ReadFixed(uint32_t& out)
	{
		return ReadBits(&out, N);
	}

	template <int N>
		requires(N >= 1 && N <= 32)
	void WriteFixed(uint32_t value)
	{
		WriteBits(N, value);
	}

	void WriteBits16(int n, uint16_t value)
	{
		WriteBits(n, uint32_t(value));
	}

	void WriteBits4(uint8_t value)
	{
		if (int64_t(m_curBit) + 4 > m_maxBit)
		{
			return;
		}
		Scatter(m_data.data(), m_curBit, 4, value);
		m_curBit += 4;
	}

	bool ReadBit()
	{
		size_t byte = size_t(m_curBit) / 8;
		if (m_curBit < 0 || byte >= m_data.size())
		{
			return false;
		}
		bool bit = (m_data[byte] >> (7 - m_curBit % 8)) & 1;
		++m_curBit;
		return bit;
	}

	void WriteBit(bool value)
	{
		size_t byte = size_t(m_curBit) / 8;
		if (m_curBit < 0 || byte >= m_data.size())
		{
			return;
		}
		uint8_t mask = uint8_t(0x80 >> (m_curBit % 8));
		m_data[byte] = value ? (m_data[byte] | mask) : (m_data[byte] & ~mask);
		++m_curBit;
	}

	void ReadBitArray(uint8_t* dest, int n)
	{
		if (n > 0 && int64_t(m_curBit) + n <= m_maxBit)
		{
			CopyBits(dest, m_data.data(), n, 0, m_curBit);
			m_curBit += n;
		}
	}

	void WriteBitArray(const uint8_t* src, int n)
	{
		if (int64_t(m_curBit) + n <= m_maxBit)
		{
			CopyBits(m_data.data(), src, n, m_curBit, 0);
			m_curBit += n;
		}
	}

	// The signed quantised float: sign bit, (bitCount - 1)-bit magnitude,
	// scaled to +-range in single precision. A failed part counts as 0.
	float ReadSignedFloat(int bitCount, float range)
	{
		uint32_t sign = 0;
		uint32_t magnitude = 0;
		ReadBits(&sign, 1);
		ReadBits(&magnitude, bitCount - 1);
		float value = float(sign ? -int64_t(magnitude) : int64_t(magnitude));
		return value / float((uint64_t(1) << (bitCount - 1)) - 1) * range;
	}

	// Copies n bits between byte arrays, most significant first. The caller
	// guarantees both ranges lie in their arrays; nothing else is touched.
	static bool CopyBits(uint8_t* dest, const uint8_t* src, int n, int destBitOffset, int srcBitOffset)
	{
		int64_t s = srcBitOffset;
		int64_t d = destBitOffset;
		// Clone bodies and node bits are copied to any bit offset: 56 bits at
		// a time while 64 or more remain, so that the eight bytes read at
		// either end lie within the ranges.
		while (n >= 64)
		{
			constexpr uint64_t kTop56 = ~uint64_t(0xFF);
			uint64_t field;
			std::memcpy(&field, src + (s >> 3), 8);
			field = (__builtin_bswap64(field) << (s & 7)) & kTop56;
			uint64_t held;
			std::memcpy(&held, dest + (d >> 3), 8);
			held = __builtin_bswap64(held);
			const int shift = int(d & 7);
			const uint64_t mask = kTop56 >> shift;
			held = __builtin_bswap64((held & ~mask) | (field >> shift));
			std::memcpy(dest + (d >> 3), &held, 8);
			s += 56;
			d += 56;
			n -= 56;
		}
		while (n >= 8)
		{
			uint8_t byte = SourceByte(src, s, 8);
			if ((d & 7) == 0)
			{
				dest[d >> 3] = byte;
			}
			else
			{
				Scatter(dest, d, 8, byte);
			}
			s += 8;
			d += 8;
			n -= 8;
		}
		if (n > 0)
		{
			Scatter(dest, d, n, SourceByte(src, s, n) >> (8 - n));
		}
		return true;
	}

	int GetDataLength() const
	{
		return m_curBit / 8 + ((m_curBit % 8) != 0 ? 1 : 0);
	}

	int32_t GetCurrentBit() const
	{
		return m_curBit;
	}

	void SetCurrentBit(int32_t bit)
	{
		m_curBit = bit;
	}

	int32_t GetMaxBit() const
	{
		return m_maxBit;
	}

	const uint8_t* GetData() const
	{
		return m_data.data();
	}

	uint8_t* GetData()
	{
		return m_data.data();
	}

	size_t GetSize() const
	{
		return m_data.size();
	}

	const std::vector<uint8_t>& GetBytes() const
	{
		return m_data;
	}

private:
	// n (1 to 32) bits from position bit, within the limit: the bytes they
	// span lie in the array. Bytes past the array read as 0.
	uint32_t Gather(int64_t bit, int n) const
	{
		size_t first = size_t(bit >> 3);
		int shift = int(bit & 7);
		int spanBytes = (shift + n + 7) / 8;
		uint64_t acc = 0;
		if (m_data.size() >= 8 && first <= m_data.size() - 8)
		{
			uint64_t raw;
			std::memcpy(&raw, m_data.data() + first, 8);
			acc = __builtin_bswap64(raw);
		}
		else
		{
			for (int i = 0; i < 8; ++i)
			{
				acc <<= 8;
				if (i < spanBytes && first + i < m_data.size())
				{
					acc |= m_data[first + i];
				}
			}
		}
		return uint32_t((acc << shift) >> (64 - n));
	}

	// The next n (1 to 8) source bits at the top of a byte; only bytes the
	// bits occupy are read.
	static uint8_t SourceByte(const uint8_t* src, int64_t bit, int n)
	{
		int shift = int(bit & 7);
		uint32_t byte = uint32_t(src[bit >> 3]) << shift;
		if (shift + n > 8)
		{
			byte |= src[(bit >> 3) + 1] >> (8 - shift);
		}
		return uint8_t(byte);
	}

	// Places the low n (1 to 32) bits of value at position bit, keeping the
	// other bits of the bytes touched.
	static void Scatter(uint8_t* data, int64_t bit, int n, uint32_t value)
	{
		uint64_t field = (uint64_t(value) & ((uint64_t(1) << n) - 1)) << (64 - n);
		uint64_t mask = (((uint64_t(1) << n) - 1)) << (64 - n);
		int shift = int(bit & 7);
		field >>= shift;
		mask >>= shift;
		size_t at = size_t(bit >> 3);
		int bytes = (shift + n + 7) / 8;
		for (int i = 0; i < bytes; ++i)
		{
			uint8_t f = uint8_t(field >> (56 - 8 * i));
			uint8_t m = uint8_t(mask >> (56 - 8 * i));
			data[at + i] = uint8_t((data[at + i] & ~m) | (f & m));
		}
	}

	std::vector<uint8_t> m_data;
	int32_t m_curBit = 0;
	int32_t m_maxBit = 0;
};
}
