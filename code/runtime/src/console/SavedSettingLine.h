#pragma once

// Saved settings are `seta` lines that a later `exec` runs again. A name or
// value is written in double quotes as it stands unless it could not read
// back as itself: a double quote would end the quoted word early and let
// the rest of the line run as commands, a line break would start a new
// command, and a trailing backslash would escape the closing quote. Such a
// pair is written as one JSON array instead, `seta ["name","value"]`, which
// the command buffer and the tokenizer both keep whole and the one-argument
// form of `seta` decodes.

#include <optional>
#include <string>
#include <utility>

namespace console::internal
{
std::string FormatSavedSettingLine(const std::string& name, const std::string& value);

// The pair of a `seta ["name","value"]` argument; empty when the argument is
// not an array of exactly two strings.
std::optional<std::pair<std::string, std::string>> ParseSavedSettingPair(const std::string& argument);
}
