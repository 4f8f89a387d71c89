#pragma once

#include <string>

namespace conbridge
{
// Hands the link to the desktop's opener (xdg-open, as its one argument, no
// shell) when a desktop session is there; a link that cannot be opened is
// dropped.
void OpenOnDesktop(const std::string& link);
}
