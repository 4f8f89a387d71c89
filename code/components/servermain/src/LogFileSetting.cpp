#include "LogFileSetting.h"

#include "console/CommandSource.h"
#include "console/Console.h"

#include <mutex>

namespace ky
{
namespace
{
// The path last opened, so that the full pass of the configuration, which
// sets the value the first pass set already, does not open it again. A path
// that could not be opened is not kept: the full pass tries it again and
// reports it with its configuration line (the first pass reports nothing).
std::mutex g_appliedMutex;
std::string g_applied;

void Apply(internal::ConsoleVariableEntry<std::string>* entry)
{
	std::string path = entry->GetValue();
	std::lock_guard lock(g_appliedMutex);
	if (path == g_applied)
	{
		return;
	}
	std::string error = console::SetConsoleLogFile(path);
	if (!error.empty())
	{
		console::ConfigurationError("console", "Could not open the log file %s: %s. The console is written to %s.\n",
		                            path, error, g_applied.empty() ? std::string("no file") : g_applied);
		return;
	}
	g_applied = path;
	if (!path.empty())
	{
		console::Printf("console", "Console lines are appended to %s.\n", path);
	}
}
}

LogFileSetting::LogFileSetting(console::Context* context)
	: m_variable(std::make_unique<ConVar<std::string>>(context, "con_logFile", ConVar_None, "", nullptr, &Apply))
{
}
}
