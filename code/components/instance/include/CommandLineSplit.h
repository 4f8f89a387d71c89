#pragma once

// Turns the launcher's joined command line back into arguments and sorts
// its "+" arguments into "+set" pairs and commands. The main and monitor
// modes share it.
//
// The text is split like a shell-less CSV: blank separates, double quote
// toggles quoting, backslash escapes the next backslash, quote, blank or
// "n" (a line feed). Blanks in a row and the launcher's trailing blank make
// no token, but an empty quoted argument ("") is kept as an empty token. Any
// other escape, or a backslash at the very end, is refused.

#include "KyExport.h"

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ky
{
struct CommandLineSplit
{
	// "+set name value" pairs, in command-line order.
	std::vector<std::pair<std::string, std::string>> setList;

	// Every other "+" argument with the arguments after it up to the next one
	// beginning with "+"; the command name comes first, without its "+".
	std::vector<std::vector<std::string>> commandList;
};

KY_EXPORT std::expected<std::vector<std::string>, std::string> TokenizeCommandLine(std::string_view text);

KY_EXPORT std::expected<CommandLineSplit, std::string> SplitCommandLine(std::string_view text);
}
