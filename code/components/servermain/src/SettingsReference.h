#pragma once

// The meanings docs/settings.md gives the settings and commands, read from
// the copy of that file the build puts into this library: `help NAME` says
// what the reference says, and a description is written once.

#include <optional>
#include <string>

namespace console
{
// The meaning of the name (any letter case) as plain text, without the
// reference's markup; none when the reference does not describe it.
std::optional<std::string> ReferenceMeaning(const std::string& name);

// The rows of a reference text, parsed: for tests of the reader.
std::optional<std::string> MeaningIn(const std::string& reference, const std::string& name);
}
