#pragma once

// A bit writer for the tests, independent of the node programs: node bodies
// and whole clone bodies are spelled out field by field, as the wire layouts
// give them, and the trees' output is compared with them.

#include "BitBuffer.h"
#include "core/GameModeFlags.h"
#include "stateengine/src/sync/NodeProgram.h"
#include "stateengine/src/sync/NodePrograms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sync_test
{
// Width of a 13-bit field in this process.
inline int W13()
{
	return ky::IsLengthHack() ? 16 : 13;
}

inline int Build()
{
	return ky::sync::EnforcedBuild();
}

class Bits
{
public:
	// An unsigned field; 13-bit fields widen in the length-hack mode.
	Bits& u(int width, uint64_t value)
	{
		if (width == 13)
		{
			width = W13();
		}
		for (int i = width - 1; i >= 0; --i)
		{
			m_bits.push_back((value >> i) & 1);
		}
		return *this;
	}

	Bits& b(bool bit)
	{
		m_bits.push_back(bit);
		return *this;
	}

	// A sign bit and a (width - 1)-bit magnitude.
	Bits& s(int width, int64_t value)
	{
		b(value < 0);
		uint64_t magnitude = value < 0 ? uint64_t(-value) : uint64_t(value);
		for (int i = width - 2; i >= 0; --i)
		{
			m_bits.push_back((magnitude >> i) & 1);
		}
		return *this;
	}

	Bits& zeros(int count)
	{
		m_bits.insert(m_bits.end(), size_t(count), false);
		return *this;
	}

	Bits& append(const Bits& other)
	{
		m_bits.insert(m_bits.end(), other.m_bits.begin(), other.m_bits.end());
		return *this;
	}

	// A node inside a parsed body: its length, then its bits.
	Bits& node(const Bits& body)
	{
		u(13, body.size());
		return append(body);
	}

	int size() const
	{
		return int(m_bits.size());
	}

	std::vector<uint8_t> bytes() const
	{
		std::vector<uint8_t> out((m_bits.size() + 7) / 8, 0);
		for (size_t i = 0; i < m_bits.size(); ++i)
		{
			if (m_bits[i])
			{
				out[i / 8] |= uint8_t(0x80 >> (i % 8));
			}
		}
		return out;
	}

	std::string text() const
	{
		std::string out;
		for (bool bit : m_bits)
		{
			out += bit ? '1' : '0';
		}
		return out;
	}

	// The first `count` bits of a byte array as text.
	static std::string Text(const uint8_t* bytes, int count)
	{
		std::string out;
		for (int i = 0; i < count; ++i)
		{
			out += ((bytes[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
		}
		return out;
	}

private:
	std::vector<bool> m_bits;
};

template<typename Node>
struct Decoded
{
	Node record;
	int consumed;
};

// Runs a node's program over a body that ends where the bits end (rounded
// up to whole bytes, as a received message is).
template<typename Node>
Decoded<Node> Decode(const Bits& bits, Node start = {})
{
	ky::BitBuffer buffer(bits.bytes());
	ky::sync::DecodeNode(ky::sync::kNodeProgram<Node>, &start, buffer, nullptr);
	return { start, buffer.GetCurrentBit() };
}

// The record encoded again gives exactly the same bits.
template<typename Node>
void ExpectReencodes(const Bits& bits, const Node& record)
{
	ky::BitBuffer out(size_t(1024));
	ky::sync::EncodeNode(ky::sync::kNodeProgram<Node>, &record, out);
	EXPECT_EQ(Bits::Text(out.GetData(), out.GetCurrentBit()), bits.text());
}

// Decodes, checks the wire size, re-encodes.
template<typename Node>
Node Golden(const Bits& bits, Node start = {})
{
	Decoded<Node> decoded = Decode<Node>(bits, start);
	EXPECT_EQ(decoded.consumed, bits.size()) << "wire size";
	ExpectReencodes(bits, decoded.record);
	return decoded.record;
}
}
