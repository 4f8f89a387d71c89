#pragma once

// First-fit allocation over one fixed block, with coalescing on release.
// The free list is an ordered sequence of (start, size) pairs; a pair taken
// apart leaves its remainder at the end of the list.
//
// Thread safety: every operation takes the pool's mutex, so buffers made on
// one thread may be released on another.

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ky
{
class ScriptBufferPool
{
public:
	explicit ScriptBufferPool(size_t capacity);

	// Null when no free range is large enough (or size is 0).
	char* Allocate(size_t size);
	void Free(char* start, size_t size);
	bool Owns(const char* pointer) const;

	// A copy of the free list, for tests of the allocation order.
	std::vector<std::pair<char*, size_t>> GetFreeList();

	char* GetBlock() const { return m_block.get(); }

private:
	std::unique_ptr<char[]> m_block;
	size_t m_capacity;
	// Owner: none; any thread, under m_mutex.
	std::mutex m_mutex;
	std::vector<std::pair<char*, size_t>> m_freeList;
};
}
