#pragma once

// ky::object_pool: storage for records that many threads create and free at
// a high rate (clients, outgoing packets, entities). Each thread has its own
// bucket per pool, created on its first use; a bucket's k-th block (k from 0)
// has the first block's size << (min(k, MaxGrowth) x GrowthShift) bytes, so
// with the usual limit 5 and shift 1 blocks grow 1, 2, 4, 8, 16 and then
// always 32 times the first block's size. Blocks are never given back to the
// system.
//
// Release works from any thread and takes no lock: an entry goes back to the
// bucket it was carved for (the owner's own list when the owner releases it,
// else, in batches, the owner's shared list, which only the owner empties),
// or to the pool's orphan queue once that owner thread has ended. An ended thread's
// free entries go to the orphan queue and its bucket to the spare queue, from
// which the next new thread takes it.
//
// The per-thread state and both queues live in gamesrv, so that every
// library that allocates or releases through a pool uses the same buckets.

#include "KyExport.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace ky
{
namespace pool_detail
{
// An entry's free-list link.
struct FreeNode
{
	FreeNode* next;
};

struct PoolShared;

struct alignas(128) Bucket
{
	// Owner thread only.
	FreeNode* localHead;
	size_t blockCount;
	PoolShared* pool;
	// What other threads touch sits on a cache line of its own, away from
	// the owner's fields: the shared list, pushed by any other thread and
	// emptied by the owner in one exchange, and the flag they read on every
	// release.
	alignas(64) std::atomic<FreeNode*> remoteHead;
	std::atomic<bool> abandoned;
};

constexpr size_t kMaxPools = 64;

// Each thread's bucket of each pool, by the pool's slot; null until the
// thread's first use of the pool.
KY_EXPORT extern constinit thread_local Bucket* t_buckets[kMaxPools];

// Entries a thread released for one other thread's bucket, handed back
// together: one exchange on the owner's shared list per batch instead of
// one per entry. A batch goes back when it is full, when the thread
// releases for another owner, and when the thread ends, so at most
// kReturnBatch - 1 entries per pool wait in a thread.
struct ReturnBatch
{
	Bucket* owner;
	FreeNode* head;
	FreeNode* tail;
	uint32_t count;
};

constexpr uint32_t kReturnBatch = 32;

KY_EXPORT extern constinit thread_local ReturnBatch t_returns[kMaxPools];

// Hands the batch to its owner (or, once the owner has ended, to the orphan
// queue) and empties it.
KY_EXPORT void FlushReturns(ReturnBatch& batch);

struct BlockHeader
{
	Bucket* owner;
	size_t entryCount;
};

// The pool's queues and its slot in every thread's bucket table.
struct KY_EXPORT PoolShared
{
	PoolShared();

	// The calling thread's bucket, taken from the spare queue or made on
	// first use.
	Bucket* ThreadBucket();

	void PushOrphan(FreeNode* node);
	FreeNode* PopOrphan();

	size_t slot;
	// Both xenium queues, made when the pool is and never destroyed: the
	// thread-exit handlers of the last threads still use them.
	void* orphans;
	void* spareBuckets;
};

KY_EXPORT void* AllocateBlock(size_t bytes);
}

template<typename T, size_t BlockBytes, size_t MaxGrowth = 5, size_t GrowthShift = 1>
class object_pool
{
	struct Entry
	{
		alignas(T) std::byte storage[sizeof(T)];
		pool_detail::BlockHeader* block;
		pool_detail::FreeNode link;
	};

	static Entry* FromNode(pool_detail::FreeNode* node)
	{
		return reinterpret_cast<Entry*>(reinterpret_cast<std::byte*>(node) - offsetof(Entry, link));
	}

	static constexpr size_t kEntriesOffset =
	    (sizeof(pool_detail::BlockHeader) + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);

public:
	// Entries in a bucket's k-th block (k from 0).
	static constexpr size_t EntriesInBlock(size_t k)
	{
		return (BlockBytes << (std::min(k, MaxGrowth) * GrowthShift)) / sizeof(Entry);
	}

	// Any thread: storage for one T; the caller constructs it in place.
	void* Allocate()
	{
		pool_detail::Bucket* bucket = ThreadBucket();
		pool_detail::FreeNode* node = bucket->localHead;
		if (!node)
		{
			node = bucket->remoteHead.exchange(nullptr, std::memory_order_acquire);
		}
		if (!node)
		{
			// An orphan keeps its ended owner's block: its release goes back to
			// the orphan queue, or to the thread that took that bucket over.
			if (pool_detail::FreeNode* orphan = m_shared.PopOrphan())
			{
				return FromNode(orphan)->storage;
			}
			node = Grow(bucket);
		}
		bucket->localHead = node->next;
		return FromNode(node)->storage;
	}

	// Any thread, once the object is destroyed.
	void Release(void* storage)
	{
		Entry* entry = reinterpret_cast<Entry*>(storage);
		pool_detail::Bucket* owner = entry->block->owner;
		pool_detail::FreeNode* node = &entry->link;
		if (owner == ThreadBucket())
		{
			node->next = owner->localHead;
			owner->localHead = node;
			return;
		}
		if (owner->abandoned.load(std::memory_order_acquire))
		{
			m_shared.PushOrphan(node);
			return;
		}
		pool_detail::ReturnBatch& batch = pool_detail::t_returns[m_shared.slot];
		if (batch.owner != owner)
		{
			if (batch.owner)
			{
				pool_detail::FlushReturns(batch);
			}
			batch.owner = owner;
			batch.tail = node;
		}
		node->next = batch.head;
		batch.head = node;
		if (++batch.count >= pool_detail::kReturnBatch)
		{
			pool_detail::FlushReturns(batch);
		}
	}

	// The calling thread's bucket's block count (tests and benchmarks).
	size_t ThreadBlockCount() { return ThreadBucket()->blockCount; }

private:
	pool_detail::Bucket* ThreadBucket()
	{
		pool_detail::Bucket* bucket = pool_detail::t_buckets[m_shared.slot];
		return bucket ? bucket : m_shared.ThreadBucket();
	}

	pool_detail::FreeNode* Grow(pool_detail::Bucket* bucket)
	{
		size_t count = EntriesInBlock(bucket->blockCount);
		auto* block = static_cast<pool_detail::BlockHeader*>(
		    pool_detail::AllocateBlock(kEntriesOffset + count * sizeof(Entry)));
		block->owner = bucket;
		block->entryCount = count;
		++bucket->blockCount;

		Entry* entries = reinterpret_cast<Entry*>(reinterpret_cast<std::byte*>(block) + kEntriesOffset);
		pool_detail::FreeNode* head = nullptr;
		for (size_t i = count; i-- > 0;)
		{
			entries[i].block = block;
			entries[i].link.next = head;
			head = &entries[i].link;
		}
		return head;
	}

	pool_detail::PoolShared m_shared;
};
}
