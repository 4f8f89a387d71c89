#pragma once

// One variable entry registered in a second context. Each context's `set`
// looks only at its own table, so a process-wide variable is otherwise out of
// reach of `set` in a server instance's context: the first would make a text
// variable of the same name that nothing reads. The bare name still finds the
// entry's own commands through the context's parent.

#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <memory>
#include <string>

namespace ky
{
inline void ShareVariableWithContext(console::Context* context, const std::string& name,
                                     const ConsoleVariableManager::EntryPtr& entry)
{
	auto* variables = context->GetVariableManager();
	auto existing = variables->FindEntryRaw(name);
	if (existing == entry)
	{
		return;
	}

	int flags = ConVar_None;
	if (existing)
	{
		entry->SetValueString(existing->GetValueString());
		flags = variables->GetEntryFlags(name);
	}
	variables->Register(name, flags, entry);
}
}
