// The memory nghttp2 sessions are made with, through the table nghttp2
// calls: blocks of every size hold their bytes, growing keeps them, zeroed
// blocks are zero also when they come back from a thread's kept ones, and
// a block freed on another thread serves that thread.

#include "http2/SessionMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
nghttp2_mem& Memory()
{
	return *net::http2::SessionMemory();
}

void* Allocate(size_t size)
{
	return Memory().malloc(size, Memory().mem_user_data);
}

void Free(void* block)
{
	Memory().free(block, Memory().mem_user_data);
}

void Fill(void* block, size_t size, uint8_t seed)
{
	auto* bytes = static_cast<uint8_t*>(block);
	for (size_t i = 0; i < size; ++i)
	{
		bytes[i] = static_cast<uint8_t>(seed + i);
	}
}

bool Holds(const void* block, size_t size, uint8_t seed)
{
	const auto* bytes = static_cast<const uint8_t*>(block);
	for (size_t i = 0; i < size; ++i)
	{
		if (bytes[i] != static_cast<uint8_t>(seed + i))
		{
			return false;
		}
	}
	return true;
}

// Each side of every kept size, and blocks far beyond them.
const std::vector<size_t> kSizes = {0, 1, 63, 64, 65, 128, 129, 1000, 2047, 2048, 2049, 4096, 100000};

TEST(SessionMemory, BlocksOfEverySizeHoldTheirBytesWhileOthersLive)
{
	for (int round = 0; round < 3; ++round)
	{
		std::vector<void*> blocks;
		for (size_t i = 0; i < kSizes.size(); ++i)
		{
			void* block = Allocate(kSizes[i]);
			ASSERT_NE(block, nullptr) << kSizes[i];
			EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u) << kSizes[i];
			Fill(block, kSizes[i], static_cast<uint8_t>(i));
			blocks.push_back(block);
		}
		for (size_t i = 0; i < kSizes.size(); ++i)
		{
			EXPECT_TRUE(Holds(blocks[i], kSizes[i], static_cast<uint8_t>(i))) << kSizes[i];
			Free(blocks[i]);
		}
	}
	Free(nullptr);
}

TEST(SessionMemory, GrowingKeepsTheBytesAcrossKeptAndLargeSizes)
{
	void* block = Memory().realloc(nullptr, 40, Memory().mem_user_data);
	ASSERT_NE(block, nullptr);
	Fill(block, 40, 7);
	size_t held = 40;
	for (size_t size : {64u, 100u, 2048u, 5000u, 70000u})
	{
		block = Memory().realloc(block, size, Memory().mem_user_data);
		ASSERT_NE(block, nullptr) << size;
		EXPECT_TRUE(Holds(block, held, 7)) << size;
		Fill(block, size, 7);
		held = size;
	}
	void* shrunk = Memory().realloc(block, 10, Memory().mem_user_data);
	EXPECT_EQ(shrunk, block);
	EXPECT_TRUE(Holds(shrunk, 10, 7));
	Free(shrunk);
}

TEST(SessionMemory, ZeroedBlocksAreZeroAlsoWhenReused)
{
	for (size_t size : {24u, 200u, 3000u})
	{
		void* dirty = Allocate(size);
		ASSERT_NE(dirty, nullptr);
		std::memset(dirty, 0xAB, size);
		Free(dirty);

		auto* zeroed = static_cast<uint8_t*>(Memory().calloc(size / 8, 8, Memory().mem_user_data));
		ASSERT_NE(zeroed, nullptr);
		for (size_t i = 0; i < size; ++i)
		{
			ASSERT_EQ(zeroed[i], 0) << size << " at " << i;
		}
		Free(zeroed);
	}
	EXPECT_EQ(Memory().calloc(SIZE_MAX / 2, 4, Memory().mem_user_data), nullptr);
}

TEST(SessionMemory, BlockFreedOnAnotherThreadServesThatThread)
{
	std::vector<void*> made;
	for (int i = 0; i < 300; ++i)
	{
		void* block = Allocate(150);
		ASSERT_NE(block, nullptr);
		Fill(block, 150, static_cast<uint8_t>(i));
		made.push_back(block);
	}
	bool intact = true;
	std::thread other([&] {
		for (void* block : made)
		{
			Free(block);
		}
		// Taken from what this thread kept of the blocks just freed.
		std::vector<void*> again;
		for (int i = 0; i < 300; ++i)
		{
			void* block = Allocate(150);
			Fill(block, 150, static_cast<uint8_t>(i * 3));
			again.push_back(block);
		}
		for (int i = 0; i < 300; ++i)
		{
			intact = intact && Holds(again[i], 150, static_cast<uint8_t>(i * 3));
			Free(again[i]);
		}
	});
	other.join();
	EXPECT_TRUE(intact);
}
}
