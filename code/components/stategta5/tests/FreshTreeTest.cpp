// A fresh gta5 tree is one heap block: every node buffer lies in the tree
// itself, whatever its size, and dropping the tree frees that block alone.

#include "CountedAllocations.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include <gtest/gtest.h>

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
