#pragma once

#include "console/ConsoleCommand.h"

#include <memory>

namespace console
{
class Context;

// `help` lists the console commands the caller may use (settings are left to
// `cmdlist`, which shows their values); `help <name>` describes one command
// or setting. Both look at the context and its ancestors. They live in the
// server instance's context only: other contexts (the profiler's) keep a
// `help` of their own.
struct HelpCommands
{
	explicit HelpCommands(Context* context);

	std::shared_ptr<ConsoleCommand> list;
	std::shared_ptr<ConsoleCommand> describe;
};
}
