/*
 * Builds both texts as whole strings that end in a line break, ready to print.
 */
#include "ProductText.h"

#include "ProductSettings.h"

#include <fmt/printf.h>

std::string VersionText()
{
	// __DATE__ is the day this source was last compiled.
	return fmt::sprintf("Quovan Platform Server (QuovanServer) %s\n", kProductVersion) +
	       fmt::sprintf("Build date: %s\n", __DATE__) + "\n" + kUsageTermsLines;
}

std::string UsageText(std::string_view programPath)
{
	return fmt::sprintf("Usage:\n\n\t%s <+startupargs>\n\n", programPath) +
	       fmt::sprintf("For more usage information, see %s.\n", kUsageDocumentation) + "\n" +
	       "Now... go make something great.\n";
}
