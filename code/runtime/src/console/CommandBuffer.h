#pragma once

#include <string>
#include <vector>

namespace console::internal
{
// Cuts commands off the front of buffer at ';' outside double quotes and at
// every line break, keeping JSON objects and arrays whole, and stops after a
// command that begins with `wait`. The cut text leaves the buffer.
std::vector<std::string> CutCommands(std::string& buffer);
}
