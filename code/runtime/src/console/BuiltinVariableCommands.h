#pragma once

// `set`, `seta`, `sets`, `setr`, `toggle` and `vstr` with its two-variable
// forms: the commands every variable manager registers in its context. They
// can create variables no component has declared yet, which is how values
// given before a component starts reach its variables.

#include "console/ConsoleCommand.h"

#include <memory>
#include <vector>

class ConsoleVariableManager;

namespace console::internal
{
// Who sets: a command line (the console, a configuration file) hears about
// a name that looks mistyped; a program setting its own names does not.
enum class SetCaller
{
	Command,
	Program,
};

struct BuiltinVariableCommands
{
	explicit BuiltinVariableCommands(ConsoleVariableManager* manager);
	~BuiltinVariableCommands();

	// The body of `set`, `seta`, `sets` and `setr`.
	void SetOrCreate(const std::string& name, const std::string& value, int flags, SetCaller caller);

	ConsoleVariableManager* manager;
	ConsoleCommandManager* commandManager;
	std::vector<std::unique_ptr<ConsoleCommand>> commands;
	// The one-argument `seta` that reads escaped saved lines.
	int savedPairToken;
};
}
