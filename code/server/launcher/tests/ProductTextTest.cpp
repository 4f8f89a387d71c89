/*
 * Checks the fixed opening and closing parts of the version and usage texts, leaving what lies
 * between them free to change.
 */
#include "ProductText.h"

#include <gtest/gtest.h>

namespace
{
TEST(ProductText, VersionBannerNamesBuildAndDate)
{
	std::string text = VersionText();
	// __DATE__ expands to the day this test is compiled, so the banner must carry that same date.
	EXPECT_TRUE(text.starts_with("Quovan Platform Server (QuovanServer) master SERVER v1.0.0.650 linux64\n"
	                             "Build date: " __DATE__ "\n\n"))
		<< text;
}

TEST(ProductText, UsageNamesTheProgramAndEndsWithTheSendOff)
{
	std::string text = UsageText("/opt/QuovanServer");
	EXPECT_TRUE(text.starts_with("Usage:\n\n\t/opt/QuovanServer <+startupargs>\n\n")) << text;
	EXPECT_NE(text.find("For more usage information, see the \"Quick start\" section of README.md.\n"),
	          std::string::npos)
		<< text;
	EXPECT_TRUE(text.ends_with("\n\nNow... go make something great.\n")) << text;
}
}
