#include "CutTextArguments.h"
#include "ScriptContext.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(CutTextArguments, AMarkBelongsToItsSlotItsCallAndItsThread)
{
	ky::NativeCallContext outer{};
	ky::NativeCallContext inner{};
	ky::MarkCutTextArgument(&outer.slots[1]);
	ky::MarkCutTextArgument(&inner.slots[0]);
	EXPECT_FALSE(ky::IsCutTextArgument(&outer.slots[0]));
	EXPECT_TRUE(ky::IsCutTextArgument(&outer.slots[1]));

	// A call made meanwhile forgets its own marks only.
	ky::ForgetCutTextArguments(inner.slots);
	EXPECT_FALSE(ky::IsCutTextArgument(&inner.slots[0]));
	EXPECT_TRUE(ky::IsCutTextArgument(&outer.slots[1]));

	bool seenElsewhere = true;
	std::thread([&] { seenElsewhere = ky::IsCutTextArgument(&outer.slots[1]); }).join();
	EXPECT_FALSE(seenElsewhere);

	ky::ForgetCutTextArguments(outer.slots);
	EXPECT_FALSE(ky::IsCutTextArgument(&outer.slots[1]));
}
}
