#pragma once

#include <optional>
#include <string>

namespace ky
{
// The whole file, read through the virtual file system, with a line break
// appended so its last command ends; nothing when no device opens it.
std::optional<std::string> ReadConfigurationFile(const std::string& fileName);
}
