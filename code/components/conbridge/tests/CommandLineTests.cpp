#include "CommandLine.h"

#include <gtest/gtest.h>

using namespace conbridge;

TEST(CommandLineMask, HidesTheValuesOfSecretLookingSettings)
{
	struct Case
	{
		std::string_view line;
		std::string_view masked;
	};
	const Case cases[] = {
		{"srv +set rcon_password hunter2 +set sv_hostname box", "srv +set rcon_password ******** +set sv_hostname box"},
		{"srv +set sv_licenseKey abc", "srv +set sv_licenseKey ********"},
		{"srv +SET My_Token t +set steam_webApiKEY k", "srv +SET My_Token ******** +set steam_webApiKEY ********"},
		{"srv +set adminPassWord p", "srv +set adminPassWord ********"},
		{"srv +set sv_secret s +set SV_WEBSTORESECRET w",
		 "srv +set sv_secret ******** +set SV_WEBSTORESECRET ********"},
		{"srv +set sv_maxclients 32 -conbridge", "srv +set sv_maxclients 32 -conbridge"},
		{"srv +set rcon_password", "srv +set rcon_password"},
		{"", ""},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(MaskCommandLineSecrets(c.line), c.masked) << c.line;
	}
}
