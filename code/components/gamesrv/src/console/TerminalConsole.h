#pragma once

// The operator's prompt on standard input, on libedit: "kez> ", history in
// the server folder, Tab completion of command and resource names, Ctrl-C
// handling. Entered lines go to the console context's buffer, which the
// main frame runs. Server output printed while a line is being typed is
// written above the prompt, which is then drawn again.

#include "ResourceManager.h"
#include "console/ConsoleContext.h"

#include <string>

namespace ky
{
// Starts the console thread (detached; it lives until input ends or the
// operator quits with Ctrl-C).
void StartTerminalConsole(console::Context* context, ResourceManager* resources, const std::string& rootPath);
}
