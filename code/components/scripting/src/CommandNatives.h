#pragma once

// The console command natives: run a line with the calling resource's
// rights, declare a command handled by a script function, list commands.
// Registered in ResourceNatives.cpp's table.

#include "ScriptContext.h"

namespace ky::scripting
{
void ExecuteCommand(ScriptContext& context);
void RegisterCommand(ScriptContext& context);
void GetRegisteredCommands(ScriptContext& context);
}
