#pragma once

// ky::PassBytes: the bytes of the tree outputs one task-pool thread made in
// a world tick pass and kept for the other clients of the pass
// (sync::PassTreeOutput::data), in blocks kept from pass to pass. Each
// thread has its own (ServerGameState::passOutputBytes); svSync resets them
// all at the start of a pass, when no reader of the pass before is left.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

namespace ky
{
class PassBytes
{
public:
	// A copy of the bytes that lasts until the next reset; null for bytes
	// longer than a block.
	const uint8_t* Copy(const uint8_t* bytes, size_t count)
	{
		if (count > kBlockBytes)
		{
			return nullptr;
		}
		if (m_block < m_blocks.size() && m_used + count > kBlockBytes)
		{
			++m_block;
			m_used = 0;
		}
		if (m_block == m_blocks.size())
		{
			m_blocks.push_back(std::make_unique<uint8_t[]>(kBlockBytes));
		}
		uint8_t* copy = m_blocks[m_block].get() + m_used;
		std::copy_n(bytes, count, copy);
		m_used += count;
		return copy;
	}

	void Reset()
	{
		m_block = 0;
		m_used = 0;
	}

private:
	static constexpr size_t kBlockBytes = 65536;
	std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
	size_t m_block = 0;
	size_t m_used = 0;
};

// Each task-pool thread's bytes (ServerGameState::passOutputBytes).
struct ThreadPassBytes : tbb::enumerable_thread_specific<PassBytes>
{
};
}
