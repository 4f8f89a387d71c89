#include "core/ObjectPool.h"
#include "core/SharedReference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
struct Record
{
	char bytes[48];
};

// Small blocks so that growth shows after a few hundred records. Each test
// has a pool of its own: buckets outlive the threads that used them.
template<int>
using TestPool = ky::object_pool<Record, 4096, 5, 1>;

TestPool<0> g_crossThreadPool;
TestPool<1> g_endedThreadPool;
TestPool<2> g_growthPool;
TestPool<3> g_reusePool;

TEST(ObjectPool, ReleasedOnAnotherThreadReturnsToTheAllocatingThread)
{
	void* entry = g_crossThreadPool.Allocate();
	std::thread([entry] { g_crossThreadPool.Release(entry); }).join();

	// The owner's own list is empty, so the next allocation takes the entry
	// the other thread handed back.
	std::set<void*> seen;
	size_t perBlock = TestPool<0>::EntriesInBlock(0);
	for (size_t i = 0; i < perBlock; ++i)
	{
		seen.insert(g_crossThreadPool.Allocate());
	}
	EXPECT_TRUE(seen.contains(entry));
	EXPECT_EQ(g_crossThreadPool.ThreadBlockCount(), 1u);
}

TEST(ObjectPool, AnEndedThreadsEntriesGoToOtherThreadsAndItsBucketToTheNextThread)
{
	// This thread has its own (empty) bucket before the other one ends.
	ASSERT_EQ(g_endedThreadPool.ThreadBlockCount(), 0u);

	void* heldByEndedThread = nullptr;
	void* freeOfEndedThread = nullptr;
	std::thread([&] {
		heldByEndedThread = g_endedThreadPool.Allocate();
		freeOfEndedThread = g_endedThreadPool.Allocate();
		g_endedThreadPool.Release(freeOfEndedThread);
	}).join();

	// Released after its owner ended: an orphan, like every free entry the
	// thread left. All of its block is handed out here before this thread
	// grows a block of its own.
	g_endedThreadPool.Release(heldByEndedThread);
	std::set<void*> taken;
	for (size_t i = 0; i < TestPool<1>::EntriesInBlock(0); ++i)
	{
		taken.insert(g_endedThreadPool.Allocate());
	}
	EXPECT_TRUE(taken.contains(heldByEndedThread));
	EXPECT_TRUE(taken.contains(freeOfEndedThread));
	EXPECT_EQ(g_endedThreadPool.ThreadBlockCount(), 0u);

	// A thread started later takes the ended thread's bucket with its block.
	size_t laterBlocks = 0;
	std::thread([&] { laterBlocks = g_endedThreadPool.ThreadBlockCount(); }).join();
	EXPECT_EQ(laterBlocks, 1u);
}

TEST(ObjectPool, BlocksGrowToThirtyTwoTimesTheFirstAndStayThere)
{
	size_t first = TestPool<2>::EntriesInBlock(0);
	EXPECT_EQ(first, 4096 / (sizeof(Record) + 2 * sizeof(void*)));
	for (size_t k = 1; k < 5; ++k)
	{
		EXPECT_EQ(TestPool<2>::EntriesInBlock(k), (4096u << k) / (sizeof(Record) + 2 * sizeof(void*)));
	}
	EXPECT_EQ(TestPool<2>::EntriesInBlock(5), TestPool<2>::EntriesInBlock(6));
	EXPECT_EQ(TestPool<2>::EntriesInBlock(9), (4096u << 5) / (sizeof(Record) + 2 * sizeof(void*)));

	// Seven blocks' worth of live records: every entry distinct.
	size_t total = 0;
	for (size_t k = 0; k < 7; ++k)
	{
		total += TestPool<2>::EntriesInBlock(k);
	}
	std::set<void*> live;
	for (size_t i = 0; i < total; ++i)
	{
		live.insert(g_growthPool.Allocate());
	}
	EXPECT_EQ(live.size(), total);
	EXPECT_EQ(g_growthPool.ThreadBlockCount(), 7u);
}

TEST(ObjectPool, ManyThreadsAllocatingAndReleasingEachOthersRecordsLoseNothing)
{
	constexpr int kThreads = 4;
	constexpr int kRounds = 20000;
	std::atomic<void*> slots[kThreads] = {};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
	{
		threads.emplace_back([&, t] {
			for (int i = 0; i < kRounds; ++i)
			{
				void* mine = g_reusePool.Allocate();
				// Hand it to the next thread's slot; release what was there.
				if (void* previous = slots[(t + 1) % kThreads].exchange(mine))
				{
					g_reusePool.Release(previous);
				}
			}
		});
	}
	for (auto& thread : threads)
	{
		thread.join();
	}
	for (auto& slot : slots)
	{
		if (void* left = slot.exchange(nullptr))
		{
			g_reusePool.Release(left);
		}
	}
	// Every thread's working set fits its first block.
	std::thread([] { EXPECT_LE(g_reusePool.ThreadBlockCount(), 1u); }).join();
}

struct Counted
{
	explicit Counted(int* alive) : alive(alive) { ++*alive; }
	~Counted() { --*alive; }
	int* alive;
};

ky::object_pool<Counted, 4096, 5, 1> g_countedPool;
using CountedRef = ky::shared_reference<Counted, &g_countedPool>;
using CountedWeak = ky::weak_reference<Counted, &g_countedPool>;

TEST(SharedReference, LastStrongReferenceDestroysAndWeakOnesThenLockEmpty)
{
	int alive = 0;
	CountedWeak weak;
	{
		CountedRef first = CountedRef::Make(&alive);
		CountedRef second = first;
		weak = CountedWeak(first);
		EXPECT_EQ(alive, 1);
		EXPECT_EQ(first.use_count(), 2u);
		EXPECT_TRUE(weak.lock());
		std::thread([copy = second]() mutable { copy.reset(); }).join();
		EXPECT_EQ(alive, 1);
	}
	EXPECT_EQ(alive, 0);
	EXPECT_TRUE(weak.expired());
	EXPECT_FALSE(weak.lock());
}
}
