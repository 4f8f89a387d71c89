#pragma once

// The text console's title on Linux: an xterm OSC sequence on standard
// output, written only when it is a terminal. The text console has no icon.

#include <string>

namespace ky
{
void SetTextConsoleTitle(const std::string& title);
}
