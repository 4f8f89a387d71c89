#pragma once

// The tool windows as the server's console sees them: their developer menu
// entries, and their variables made the server instance's own.
//
// The variables live in the process-wide context, which the window thread
// reads. An operator types into the instance's context, whose own `set`
// would make a new variable there that no window reads (and that then
// answers to the variable's name in its place). The instance's context
// is therefore given the process-wide entries themselves: `set`, `toggle`
// and the variables' own commands typed there change the one value the
// windows read, and closing a window shows in both contexts.
//
// Threads: made and dropped on the thread that attaches the server GUI; the
// entries are used under the managers' own locks.

#include <string>
#include <vector>

class ConsoleVariableManager;

namespace console
{
class Context;
}

namespace ky
{
// A newline, then one `devgui_convar` line for each tool window.
std::string ToolMenuLines();

class SharedToolVariables
{
public:
	// Registers, in the instance's context, every tool variable that the
	// process-wide context has. A variable the instance made first (by an
	// early `set`) hands its value over and is replaced.
	explicit SharedToolVariables(console::Context* instanceContext);
	~SharedToolVariables();

	SharedToolVariables(const SharedToolVariables&) = delete;
	SharedToolVariables& operator=(const SharedToolVariables&) = delete;

private:
	ConsoleVariableManager* m_manager;
	std::vector<int> m_tokens;
};
}
