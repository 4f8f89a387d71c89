// A fresh gta5 tree is one heap block: every node buffer lies in the tree
// itself, whatever its size, and dropping the tree frees that block alone.

#include "SyncTreeBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
// Heap blocks taken and given back on this thread while counting is on.
thread_local bool t_counting = false;
thread_local int t_allocations = 0;
thread_local int t_frees = 0;
}

void* operator new(size_t size)
{
	if (t_counting)
	{
		++t_allocations;
	}
	if (void* block = std::malloc(size == 0 ? 1 : size))
	{
		return block;
	}
	throw std::bad_alloc();
}

namespace
{
void Release(void* block)
{
	if (t_counting && block != nullptr)
	{
		++t_frees;
	}
	std::free(block);
}
}

void operator delete(void* block) noexcept
{
	Release(block);
}

void operator delete(void* block, size_t) noexcept
{
	Release(block);
}

namespace
{
TEST(FreshTree, EveryTypeIsOneBlock)
{
	for (int type = 0; type <= 13; ++type)
	{
		t_allocations = 0;
		t_frees = 0;
		t_counting = true;
		{
			std::shared_ptr<ky::sync::SyncTreeBase> tree = ky::sync::MakeSyncTree(type);
			ASSERT_TRUE(tree) << type;
		}
		t_counting = false;
		EXPECT_EQ(t_allocations, 1) << "type " << type;
		EXPECT_EQ(t_frees, 1) << "type " << type;
	}
}
}
