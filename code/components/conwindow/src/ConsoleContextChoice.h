#pragma once

// The context the window consoles and the developer menu work in, chosen
// afresh at every use: the server GUI's instance context once one is set,
// else the process-wide default context.

#include "ConsoleWindow.h"

#include "console/ConsoleContext.h"

namespace conwindow
{
inline console::Context* CurrentConsoleContext()
{
	console::Context* custom = g_customConsoleContext.load();
	return custom ? custom : console::GetDefaultContext();
}
}
