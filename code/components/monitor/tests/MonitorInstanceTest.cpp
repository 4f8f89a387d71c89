/*
 * Checks that one launcher text is split into set pairs and commands, and that a text with a
 * broken escape is refused.
 */
#include "MonitorInstance.h"

#include <gtest/gtest.h>

namespace
{
TEST(MonitorInstance, TakesTheLaunchersTextApartAndRefusesBrokenEscapes)
{
	fwRefContainer<ky::MonitorInstance> instance(new ky::MonitorInstance());
	// The raw literal holds two backslashes in the path, which come out as one.
	ASSERT_TRUE(instance->TakeCommandLine(R"("+set" "a" "b c" "+ensure" "x" "C:\\srv" )"));
	EXPECT_EQ(instance->GetSetList(), (std::vector<std::pair<std::string, std::string>>{{"a", "b c"}}));
	EXPECT_EQ(instance->GetCommandList(), (std::vector<std::vector<std::string>>{{"ensure", "x", "C:\\srv"}}));

	// A refused text leaves what the instance held.
	EXPECT_FALSE(instance->TakeCommandLine(R"("+set" "a\q" "b")"));
	EXPECT_FALSE(instance->TakeCommandLine(R"("+go" \)"));
	EXPECT_EQ(instance->GetSetList().size(), 1u);
}
}
