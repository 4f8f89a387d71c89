#pragma once

// The launcher's one command line: every argument after the program name
// between double quotes, followed by a blank. Inside the quotes a backslash
// is doubled and a double quote is written as \", so that no argument can
// close its quotes early and smuggle further "+" commands (or a mode switch)
// into the line; the mode component's splitter undoes both escapes.

#include <string>
#include <string_view>

std::string JoinArguments(int argc, const char* const* argv);

// Whether one of the line's arguments is exactly this text.
bool HoldsQuotedArgument(std::string_view line, std::string_view argument);

bool WantsVersion(std::string_view line);
bool WantsHelp(std::string_view line);

// "ostra:server:main" for a +exec argument, "ostra:server:kydk" when -kydk
// appears anywhere, "ostra:server:monitor" otherwise. All tests are
// case-sensitive.
std::string ChooseModeComponent(std::string_view line);
