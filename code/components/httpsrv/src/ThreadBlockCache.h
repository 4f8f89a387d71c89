#pragma once

// Memory for objects made and dropped on every request whose size is
// beyond the allocator's own per-thread cache: the request and the HTTP/1.1
// response carry their header lists inside (16 entries of two 64-character
// strings), over 3 KiB each, and the allocator serves such blocks from its
// shared bins at several times the cost of a small one. Each thread keeps
// freed blocks of the one size and hands them out again: as many as one
// HTTP/2 connection at its limit of concurrent streams makes in one read and
// drops in the send that answers them, so a thread serving such connections
// one read after another takes every block from its own. A block freed
// on another thread than the one that made it simply joins that thread's
// blocks; every block is plain operator new memory of that size.

#include <cstddef>
#include <new>

namespace net
{
template<size_t kBlockSize>
class ThreadBlockCache
{
public:
	// A class's operator new and delete: blocks of another size (a derived
	// class's) go to the allocator as they are.
	static void* Allocate(size_t size) { return size == kBlockSize ? Take() : ::operator new(size); }

	static void Free(void* block, size_t size)
	{
		if (size == kBlockSize)
		{
			Give(block);
		}
		else
		{
			::operator delete(block, size);
		}
	}

private:
	static void* Take()
	{
		Blocks& blocks = t_blocks;
		if (blocks.count > 0)
		{
			return blocks.items[--blocks.count];
		}
		return ::operator new(kBlockSize);
	}

	static void Give(void* block)
	{
		Blocks& blocks = t_blocks;
		if (!blocks.closed && blocks.count < kKept)
		{
			// The thread's first kept block makes its closer.
			if (!blocks.armed)
			{
				blocks.armed = true;
				t_closer.armed = true;
			}
			blocks.items[blocks.count++] = block;
			return;
		}
		::operator delete(block, kBlockSize);
	}

	// An HTTP/2 connection's limit of concurrent streams is 100.
	static constexpr size_t kKept = 128;

	// Trivially destructible, so it stays usable while the thread's other
	// thread-local objects are destroyed; the closer below empties it.
	struct Blocks
	{
		void* items[kKept];
		size_t count;
		bool armed;
		bool closed;
	};

	struct Closer
	{
		bool armed = false;

		~Closer()
		{
			Blocks& blocks = t_blocks;
			blocks.closed = true;
			while (blocks.count > 0)
			{
				::operator delete(blocks.items[--blocks.count], kBlockSize);
			}
		}
	};

	static inline thread_local Blocks t_blocks{};
	static inline thread_local Closer t_closer;
};
}
