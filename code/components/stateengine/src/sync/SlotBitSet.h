#pragma once

// ky::sync::SlotBitSet: a set of client slot bits, as std::bitset<Bits>,
// that keeps its first InlineWords words in place and the rest as one
// shared state (all clear or all set) until a single bit there differs from
// it; only then does it hold those words on the heap. Every node of every
// tree holds one, and outside big mode no slot id reaches past the words in
// place, so a node holds 40 bytes instead of 264. In big mode the words
// past them are heap only while the set is mixed there: new data clears a
// node's whole set.
//
// Owned like the node that holds it: the tree's own lock, or svSync's
// calls, which never run at once with a parse of the tree.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ky::sync
{
template<size_t Bits, size_t InlineWords>
class SlotBitSet
{
	static constexpr size_t kWords = (Bits + 63) / 64;
	static_assert(InlineWords < kWords, "a set that fits in place is a std::bitset");
	static constexpr size_t kOuterWords = kWords - InlineWords;
	static constexpr uint64_t kLastWordMask = Bits % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (Bits % 64)) - 1;

public:
	SlotBitSet() = default;
	SlotBitSet(const SlotBitSet&) = delete;
	SlotBitSet& operator=(const SlotBitSet&) = delete;

	bool test(size_t bit) const
	{
		const size_t word = bit / 64;
		if (word < InlineWords)
		{
			return (m_inline[word] >> (bit % 64)) & 1;
		}
		return m_outer ? ((m_outer[word - InlineWords] >> (bit % 64)) & 1) : m_outerSet;
	}

	// Bits past the set are left alone, as no slot id reaches them.
	void set(size_t bit) { Assign(bit, true); }
	void reset(size_t bit) { Assign(bit, false); }

	void set() { Fill(true); }
	void reset() { Fill(false); }

	bool all() const
	{
		const bool inlineFull =
		    std::all_of(m_inline.begin(), m_inline.end(), [](uint64_t word) { return word == ~uint64_t(0); });
		if (!inlineFull || !m_outer)
		{
			return inlineFull && m_outerSet;
		}
		return std::all_of(m_outer.get(), m_outer.get() + kOuterWords - 1,
		                   [](uint64_t word) { return word == ~uint64_t(0); }) &&
		       m_outer[kOuterWords - 1] == kLastWordMask;
	}

	bool none() const
	{
		const bool inlineClear = std::all_of(m_inline.begin(), m_inline.end(), [](uint64_t word) { return word == 0; });
		if (!inlineClear || !m_outer)
		{
			return inlineClear && !m_outerSet;
		}
		return std::all_of(m_outer.get(), m_outer.get() + kOuterWords, [](uint64_t word) { return word == 0; });
	}

private:
	void Assign(size_t bit, bool value)
	{
		if (bit >= Bits)
		{
			return;
		}
		const size_t word = bit / 64;
		const uint64_t mask = uint64_t(1) << (bit % 64);
		if (word < InlineWords)
		{
			m_inline[word] = value ? (m_inline[word] | mask) : (m_inline[word] & ~mask);
			return;
		}
		if (!m_outer)
		{
			if (m_outerSet == value)
			{
				return;
			}
			m_outer = std::make_unique<uint64_t[]>(kOuterWords);
			std::fill_n(m_outer.get(), kOuterWords, m_outerSet ? ~uint64_t(0) : 0);
			m_outer[kOuterWords - 1] &= kLastWordMask;
		}
		uint64_t& held = m_outer[word - InlineWords];
		held = value ? (held | mask) : (held & ~mask);
	}

	void Fill(bool value)
	{
		m_inline.fill(value ? ~uint64_t(0) : 0);
		m_outer.reset();
		m_outerSet = value;
	}

	std::array<uint64_t, InlineWords> m_inline{};
	// Null while every bit past the words in place is m_outerSet.
	std::unique_ptr<uint64_t[]> m_outer;
	bool m_outerSet = false;
};
}
