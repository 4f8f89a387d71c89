#pragma once

// The commands an external developer console may run without an operator's
// add_ace: granted to the principal "system.extConsole" in the current
// access-control context. Granting twice is harmless.

namespace conbridge
{
void GrantExternalConsoleCommands();
}
