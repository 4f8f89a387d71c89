/*
 * Keeps one table of tool windows and derives both the developer menu commands and the variables
 * shared with an instance's console from it. The constructor puts the process-wide entries into
 * the instance's manager and keeps the tokens, which the destructor uses to take them out again.
 */
#include "ToolVariables.h"

#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <array>

namespace ky
{
namespace
{
struct ToolMenuEntry
{
	const char* path;
	const char* variable;
};

constexpr std::array kToolMenuEntries{
    ToolMenuEntry{"Tools/Performance/Resource Monitor", "resmon"},
    ToolMenuEntry{"Tools/Network/State/Network Object Viewer", "netobjviewer"},
    ToolMenuEntry{"Tools/Network/State/Player List", "svplayerlist"},
};
}

std::string ToolMenuLines()
{
	// The leading newline ends whatever the buffer already holds, so the first command starts on
	// its own line.
	std::string lines = "\n";
	for (const ToolMenuEntry& entry : kToolMenuEntries)
	{
		lines += "devgui_convar \"" + std::string(entry.path) + "\" " + entry.variable + "\n";
	}
	return lines;
}

// The manager is kept as a plain pointer and must outlive this object.
SharedToolVariables::SharedToolVariables(console::Context* instanceContext)
	: m_manager(instanceContext->GetVariableManager())
{
	ConsoleVariableManager* processWide = console::GetDefaultContext()->GetVariableManager();
	for (const ToolMenuEntry& tool : kToolMenuEntries)
	{
		auto entry = processWide->FindEntryRaw(tool.variable);
		if (!entry)
		{
			continue;
		}
		// The value is carried over before Register, after which the name finds the shared entry.
		if (auto own = m_manager->FindEntryRaw(tool.variable))
		{
			entry->SetValueString(own->GetValueString());
		}
		m_tokens.push_back(m_manager->Register(tool.variable, ConVar_None, entry));
	}
}

SharedToolVariables::~SharedToolVariables()
{
	for (int token : m_tokens)
	{
		m_manager->Unregister(token);
	}
}
}
