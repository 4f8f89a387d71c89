// The process-wide half of every object pool: the orphan and spare-bucket
// queues (xenium's Ramalhete queue, 512 entries per node, epoch-based
// reclamation) and each thread's table of buckets, one slot per pool.
//
// A thread's exit handler is constructed only after the thread has used the
// queues once, so it is destroyed before the queues' own per-thread state
// and can still hand the thread's entries and bucket to them.

#include "core/ObjectPool.h"
#include "core/SharedReference.h"

#include "Error.h"

#include <xenium/ramalhete_queue.hpp>
#include <xenium/reclamation/generic_epoch_based.hpp>


ky::control_block_pool ky::controlBlockPool;

namespace ky::pool_detail
{
// Plain storage, so the fast path needs no guard for construction.
constinit thread_local Bucket* t_buckets[kMaxPools] = {};
constinit thread_local ReturnBatch t_returns[kMaxPools] = {};

void FlushReturns(ReturnBatch& batch)
{
	Bucket* owner = batch.owner;
	if (owner->abandoned.load(std::memory_order_acquire))
	{
		for (FreeNode* node = batch.head; node;)
		{
			FreeNode* next = node->next;
			owner->pool->PushOrphan(node);
			node = next;
		}
	}
	else
	{
		FreeNode* head = owner->remoteHead.load(std::memory_order_relaxed);
		do
		{
			batch.tail->next = head;
		} while (!owner->remoteHead.compare_exchange_weak(head, batch.head, std::memory_order_release,
		                                                  std::memory_order_relaxed));
	}
	batch = ReturnBatch{};
}

namespace
{
template<typename T>
using LockFreeQueue = xenium::ramalhete_queue<T*, xenium::policy::reclaimer<xenium::reclamation::generic_epoch_based<>>,
                                              xenium::policy::entries_per_node<512>>;

using OrphanQueue = LockFreeQueue<FreeNode>;
using SpareQueue = LockFreeQueue<Bucket>;

std::atomic<size_t> g_nextSlot{0};

void Abandon(Bucket* bucket)
{
	auto* orphans = static_cast<OrphanQueue*>(bucket->pool->orphans);
	bucket->abandoned.store(true, std::memory_order_release);
	for (FreeNode* list : {bucket->localHead, bucket->remoteHead.exchange(nullptr, std::memory_order_acquire)})
	{
		while (list)
		{
			FreeNode* next = list->next;
			orphans->push(list);
			list = next;
		}
	}
	bucket->localHead = nullptr;
	static_cast<SpareQueue*>(bucket->pool->spareBuckets)->push(bucket);
}

struct ThreadExit
{
	~ThreadExit()
	{
		for (ReturnBatch& batch : t_returns)
		{
			if (batch.owner)
			{
				FlushReturns(batch);
			}
		}
		for (Bucket*& bucket : t_buckets)
		{
			if (bucket)
			{
				Abandon(bucket);
				bucket = nullptr;
			}
		}
	}
};
}

PoolShared::PoolShared()
    : slot(g_nextSlot.fetch_add(1)), orphans(new OrphanQueue()), spareBuckets(new SpareQueue())
{
	if (slot >= kMaxPools)
	{
		FatalError("Too many object pools (at most %d).", static_cast<int>(kMaxPools));
	}
}

Bucket* PoolShared::ThreadBucket()
{
	Bucket* bucket = t_buckets[slot];
	if (bucket)
	{
		return bucket;
	}

	if (static_cast<SpareQueue*>(spareBuckets)->try_pop(bucket))
	{
		bucket->abandoned.store(false, std::memory_order_release);
	}
	else
	{
		bucket = new Bucket{};
		bucket->pool = this;
	}

	thread_local ThreadExit exit;
	t_buckets[slot] = bucket;
	return bucket;
}

void PoolShared::PushOrphan(FreeNode* node)
{
	static_cast<OrphanQueue*>(orphans)->push(node);
}

FreeNode* PoolShared::PopOrphan()
{
	FreeNode* node = nullptr;
	return static_cast<OrphanQueue*>(orphans)->try_pop(node) ? node : nullptr;
}

void* AllocateBlock(size_t bytes)
{
	return ::operator new(bytes, std::align_val_t{128});
}
}
