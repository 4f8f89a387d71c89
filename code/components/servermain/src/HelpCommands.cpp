/*
 * Answers `help` from the live registrations, not from a fixed list. Both forms walk from the
 * given context up through its parents, gathering commands and looking up settings. Settings are
 * told apart from commands because a setting also has a command of its own name. The output goes
 * to the "cmd" channel, with a meaning from the settings reference where one exists.
 */
#include "HelpCommands.h"

#include "SettingsReference.h"

#include "console/Console.h"
#include "console/ConsoleCommandManager.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "console/IgnoreCase.h"
#include "se/Security.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace console
{
namespace
{
// Each name once, with the argument counts of its registrations.
std::map<std::string, std::set<uint64_t>, IgnoreCaseLess> CollectCommands(Context* context)
{
	// Names differing only in case share one entry, which keeps the spelling met first, that of
	// the nearest context. The two registrations of `help` below merge into one name with the
	// counts 0 and 1.
	std::map<std::string, std::set<uint64_t>, IgnoreCaseLess> commands;
	for (Context* level = context; level; level = level->GetParent())
	{
		level->GetCommandManager()->ForAllCommands(
			std::function<void(const CommandMetadata&)>([&commands](const CommandMetadata& metadata) {
				commands[metadata.name].insert(metadata.arity);
			}));
	}
	return commands;
}

// The nearest context wins; the result is empty when no level has the name.
ConsoleVariableManager::EntryPtr FindSetting(Context* context, const std::string& name)
{
	for (Context* level = context; level; level = level->GetParent())
	{
		if (auto entry = level->GetVariableManager()->FindEntryRaw(name))
		{
			return entry;
		}
	}
	return {};
}

std::string DescribeArity(const std::set<uint64_t>& arities)
{
	// A command that reads its arguments itself (a resource's) takes any.
	if (arities.contains(kAnyArgumentCount))
	{
		return "any number of arguments";
	}
	std::string text;
	size_t index = 0;
	// The set is sorted, so {0, 1, 3} reads "0, 1 or 3 arguments", {0, 1} reads "0 or 1
	// arguments", and only {1} alone takes the singular.
	for (uint64_t arity : arities)
	{
		if (index > 0)
		{
			text += index + 1 == arities.size() ? " or " : ", ";
		}
		text += std::to_string(arity);
		++index;
	}
	bool one = arities.size() == 1 && *arities.begin() == 1;
	return text + (one ? " argument" : " arguments");
}

void ListCommands(Context* context)
{
	se::Context* security = seGetCurrentContext();
	console::Printf("cmd", "Console commands (help <name> describes one; cmdlist also lists the settings with their "
	                       "values):\n");
	for (const auto& [name, arities] : CollectCommands(context))
	{
		// A setting's bare-name command would otherwise be listed here too. The privilege is that
		// of whoever runs `help`, so two callers can get different lists.
		if (FindSetting(context, name) || !security->CheckPrivilege(se::Object{"command." + name}))
		{
			continue;
		}
		console::Printf("cmd", "  %s\n", name);
	}
}

void PrintMeaning(const std::string& name)
{
	if (auto meaning = ReferenceMeaning(name))
	{
		console::Printf("cmd", " meaning: %s\n", *meaning);
	}
}

void Describe(Context* context, const std::string& name)
{
	// Settings have to be tried first: their bare-name commands would be found among the commands
	// as well and be described as such.
	if (FindSetting(context, name))
	{
		// A setting's own bare-name command prints its value, default,
		// flags and type.
		context->GetCommandManager()->Invoke(name, ProgramArguments{}, std::string{});
		PrintMeaning(name);
		return;
	}
	auto commands = CollectCommands(context);
	auto found = commands.find(name);
	if (found == commands.end())
	{
		console::Printf("cmd", "No command or setting is named %s. help lists the commands, cmdlist the settings.\n",
		                name);
		return;
	}
	// Prints the registered spelling, which may differ in case from what was typed.
	console::Printf("cmd", "%s: a console command taking %s.\n", found->first, DescribeArity(found->second));
	PrintMeaning(found->first);
}
}

// Both handlers keep the bare context pointer, so the context must outlive these commands.
HelpCommands::HelpCommands(Context* context)
	: list(std::make_shared<ConsoleCommand>(context->GetCommandManager(), "help", [context]() { ListCommands(context); })),
	  describe(std::make_shared<ConsoleCommand>(context->GetCommandManager(), "help",
	                                            [context](const std::string& name) { Describe(context, name); }))
{
}
}
