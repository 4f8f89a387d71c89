/*
 * Runs a table of paths through vfs::NormalisePath and compares the collapsed path, or the
 * refusal, with what is expected.
 */
#include "VFSPath.h"

#include <gtest/gtest.h>

TEST(NormalisePath, CollapsesAndRefusesClimbingAboveTheStart)
{
	struct Case
	{
		const char* input;
		const char* expected; // nullptr: refused
	};
	// An empty result is not a refusal: "a/.." returns to the start and gives "", while
	// "a/../../b" goes one step above it and gives no value.
	const Case cases[] = {
		{"a/b/c.txt", "a/b/c.txt"},
		{"a//b/./c.txt", "a/b/c.txt"},
		{"a/x/../b", "a/b"},
		{"dir/", "dir/"},
		{"/abs/path", "/abs/path"},
		{"", ""},
		{"./", ""},
		{"..", nullptr},
		{"../etc/passwd", nullptr},
		{"a/../../b", nullptr},
		{"/../etc", nullptr},
		{"a/..", ""},
		{"...", "..."},
		{"a/..b", "a/..b"},
	};
	for (const auto& c : cases)
	{
		auto result = vfs::NormalisePath(c.input);
		if (c.expected)
		{
			ASSERT_TRUE(result.has_value()) << c.input;
			EXPECT_EQ(*result, c.expected) << c.input;
		}
		else
		{
			EXPECT_FALSE(result.has_value()) << c.input;
		}
	}
}
