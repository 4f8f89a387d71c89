/*
 * Checks how script buffers get and return their memory. The pool hands out byte ranges of one
 * block and relies on the caller to pass the same length back on release. MakeMemoryScriptBuffer
 * copies bytes into counted buffers, which may be larger than the pool and may be dropped on a
 * thread other than the one that made them. A length of zero yields nothing in either case.
 */
#include "MemoryScriptBuffer.h"
#include "ScriptBufferPool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
TEST(ScriptBufferPool, AllocationsAreFirstFitAndReleasesCoalesceInEitherOrder)
{
	for (bool reverse : {false, true})
	{
		ky::ScriptBufferPool pool(1024);
		char* first = pool.Allocate(10);
		char* second = pool.Allocate(20);
		ASSERT_EQ(first, pool.GetBlock());
		EXPECT_EQ(second, first + 10);

		// The ranges are bytes 0 to 9 and 10 to 29. In forward order the last release touches free
		// space on both sides, in reverse order each release touches it only behind. Either way
		// one range of 1024 bytes must remain.
		if (reverse)
		{
			pool.Free(second, 20);
			pool.Free(first, 10);
		}
		else
		{
			pool.Free(first, 10);
			pool.Free(second, 20);
		}
		auto freeList = pool.GetFreeList();
		ASSERT_EQ(freeList.size(), 1u) << "reverse " << reverse;
		EXPECT_EQ(freeList[0].first, pool.GetBlock());
		EXPECT_EQ(freeList[0].second, 1024u);
	}
}

TEST(ScriptBufferPool, ZeroLengthAndExhaustionGiveNothing)
{
	ky::ScriptBufferPool pool(64);
	EXPECT_EQ(pool.Allocate(0), nullptr);
	EXPECT_EQ(pool.Allocate(65), nullptr);
	// A request for the exact capacity succeeds and leaves nothing, so even one more byte is
	// refused.
	EXPECT_NE(pool.Allocate(64), nullptr);
	EXPECT_EQ(pool.Allocate(1), nullptr);
}

TEST(MemoryScriptBuffer, ZeroLengthGivesNoBuffer)
{
	EXPECT_FALSE(ky::MakeMemoryScriptBuffer("x", 0));
}

TEST(MemoryScriptBuffer, LargerThanThePoolComesFromTheHeap)
{
	std::vector<char> bytes(0x2000000 + 1, 'q');
	auto buffer = ky::MakeMemoryScriptBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
	ASSERT_TRUE(buffer);
	EXPECT_EQ(buffer->GetLength(), bytes.size());
	EXPECT_EQ(buffer->GetBytes()[bytes.size() - 1], 'q');
}

TEST(MemoryScriptBuffer, EmptyResultIsTheOneByteEmptyArray)
{
	auto empty = ky::GetEmptyResultBuffer();
	ASSERT_TRUE(empty);
	ASSERT_EQ(empty->GetLength(), 1u);
	EXPECT_EQ(static_cast<uint8_t>(empty->GetBytes()[0]), 0x90);
	// Both calls return the same object, so a caller must not write to it.
	EXPECT_EQ(ky::GetEmptyResultBuffer().GetRef(), empty.GetRef());
}

TEST(MemoryScriptBuffer, BuffersMadeOnOneThreadMayBeReleasedOnAnother)
{
	constexpr int kThreads = 8;
	constexpr int kRounds = 2000;
	std::vector<std::thread> threads;
	// The outer vector has its full size before the threads start and each thread appends only to
	// its own entry, so no lock is needed.
	std::vector<std::vector<ky::OMPtr<IScriptBuffer>>> made(kThreads);
	for (int t = 0; t < kThreads; ++t)
	{
		threads.emplace_back([&, t] {
			for (int i = 0; i < kRounds; ++i)
			{
				// Lengths run from 1 to 97 and then start over. The added one keeps them from
				// being zero, which would give no buffer.
				std::string bytes(1 + (i % 97), static_cast<char>('a' + t));
				made[t].push_back(ky::MakeMemoryScriptBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())));
			}
		});
	}
	for (auto& thread : threads)
	{
		thread.join();
	}
	threads.clear();

	// Each thread releases another thread's buffers, checking their bytes.
	for (int t = 0; t < kThreads; ++t)
	{
		threads.emplace_back([&, t] {
			// Thread 0 takes the buffers of thread 1, and thread 7 wraps round to those of thread
			// 0, so each list has exactly one releaser.
			auto& buffers = made[(t + 1) % kThreads];
			for (auto& buffer : buffers)
			{
				ASSERT_EQ(buffer->GetBytes()[0], static_cast<char>('a' + (t + 1) % kThreads));
				buffer.reset();
			}
		});
	}
	for (auto& thread : threads)
	{
		thread.join();
	}
}
}
