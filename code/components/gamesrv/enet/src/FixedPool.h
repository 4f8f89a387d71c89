#pragma once

// A fixed block carved into equal nodes with a free list, the heap serving
// once the block is used up; a heap node goes back to the heap. Any thread,
// under the pool's own mutex. The block is reserved address space until
// nodes are first touched.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace ky::enet
{
class FixedPoolWithOverflow
{
public:
	FixedPoolWithOverflow(size_t nodeSize, size_t nodeCount)
	    : m_nodeSize((nodeSize + kAlignment - 1) / kAlignment * kAlignment), m_nodeCount(nodeCount),
	      m_block(static_cast<std::byte*>(::operator new(m_nodeSize * nodeCount, std::align_val_t{kAlignment})))
	{
	}

	FixedPoolWithOverflow(const FixedPoolWithOverflow&) = delete;
	FixedPoolWithOverflow& operator=(const FixedPoolWithOverflow&) = delete;

	void* Allocate()
	{
		std::lock_guard lock(m_mutex);
		if (m_free)
		{
			FreeNode* node = m_free;
			m_free = node->next;
			return node;
		}
		if (m_carved < m_nodeCount)
		{
			return m_block + m_nodeSize * m_carved++;
		}
		++m_overflowNodes;
		return ::operator new(m_nodeSize, std::align_val_t{kAlignment});
	}

	void Release(void* pointer)
	{
		auto* bytes = static_cast<std::byte*>(pointer);
		std::lock_guard lock(m_mutex);
		if (bytes >= m_block && bytes < m_block + m_nodeSize * m_nodeCount)
		{
			auto* node = static_cast<FreeNode*>(pointer);
			node->next = m_free;
			m_free = node;
			return;
		}
		--m_overflowNodes;
		::operator delete(pointer, std::align_val_t{kAlignment});
	}

	size_t NodeSize() const { return m_nodeSize; }

	// Nodes now taken from the heap instead of the block.
	size_t OverflowNodes()
	{
		std::lock_guard lock(m_mutex);
		return m_overflowNodes;
	}

private:
	static constexpr size_t kAlignment = 16;

	struct FreeNode
	{
		FreeNode* next;
	};

	const size_t m_nodeSize;
	const size_t m_nodeCount;
	// Never freed: the pools last for the process.
	std::byte* const m_block;
	// Guards everything below; owned by the pool.
	std::mutex m_mutex;
	FreeNode* m_free = nullptr;
	size_t m_carved = 0;
	size_t m_overflowNodes = 0;
};
}
