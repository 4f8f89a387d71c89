// The console window library's start: every printed line goes to the window
// consoles from now on, whether a window is open or not; `quit` ends the
// process at once; the developer menu's commands exist.

#include "ConsoleWindow.h"
#include "DeveloperMenu.h"

#include "InitFunction.h"
#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "se/ExternalConsoleCommands.h"

#include <unistd.h>

namespace
{
InitFunction g_startConsoleWindow([] {
	CoreAddPrintListener([](std::string_view channel, const char* text) {
		ZadUrid::Print(std::string(channel), text);
	});

	// Ends the process without any shutdown; exit status 255. Kept for the
	// process: never unregistered.
	new ConsoleCommand(console::GetDefaultContext()->GetCommandManager(), "quit", []() { _exit(0xFFFFFFFF); });

	se::GrantExternalConsoleCommands();
	conwindow::RegisterDeveloperMenuCommands();
});
}
