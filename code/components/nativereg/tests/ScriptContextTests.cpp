#include "ScriptContext.h"

#include <gtest/gtest.h>

namespace
{
TEST(ScriptContext, NullPointerArgumentFailsWithItsIndex)
{
	ky::NativeCallContext call{};
	const char* text = "x";
	std::memcpy(&call.slots[0], &text, sizeof(text));
	ky::ScriptContext context(call.slots, 2);

	EXPECT_STREQ(context.CheckArgument<const char*>(0), "x");
	try
	{
		context.CheckArgument<const char*>(1);
		FAIL() << "a null argument must fail";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_STREQ(error.what(), "Argument at index 1 was null.");
	}
}

TEST(ScriptContext, SmallValuesComeFromTheLowBytesOfTheirSlot)
{
	ky::NativeCallContext call{};
	call.slots[0] = 0xFFFFFFFF00000007ull;
	float half = 0.5f;
	std::memcpy(&call.slots[1], &half, sizeof(half));
	ky::ScriptContext context(call.slots, 2);

	EXPECT_EQ(context.GetArgument<int32_t>(0), 7);
	EXPECT_EQ(context.GetArgument<float>(1), 0.5f);
	EXPECT_EQ(context.GetArgumentCount(), 2);
}

// A script may put any number where a native takes a boolean.
TEST(ScriptContext, ABooleanIsWhetherItsLowByteIsSet)
{
	ky::NativeCallContext call{};
	call.slots[0] = uint64_t(-1);
	call.slots[1] = 0x100;
	call.slots[2] = 1;
	ky::ScriptContext context(call.slots, 3);

	EXPECT_TRUE(context.GetArgument<bool>(0));
	EXPECT_FALSE(context.GetArgument<bool>(1));
	EXPECT_TRUE(context.GetArgument<bool>(2));
}

TEST(ScriptContext, SetResultFillsSlotZeroAndCountsOneResult)
{
	ky::NativeCallContext call{};
	call.slots[0] = ~0ull;
	ky::ScriptContext context(call.slots, 4);
	context.SetResult<bool>(true);

	EXPECT_EQ(call.slots[0], 1u);
	EXPECT_EQ(context.GetResultCount(), 1);
	EXPECT_EQ(context.GetArgumentCount(), 0);
	EXPECT_TRUE(context.GetResult<bool>());
}
}
