#include "BuiltinVariableCommands.h"

#include "SavedSettingLine.h"
#include "SettingSuggestion.h"

#include "console/CommandSource.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "console/SecretSettings.h"

namespace console::internal
{
void BuiltinVariableCommands::SetOrCreate(const std::string& name, const std::string& value, int flags,
                                          SetCaller caller)
{
	// A name no component declared is made (or kept) as a text setting that
	// nothing reads: when it is within a typing mistake of a declared one,
	// that is what the line most likely meant.
	auto suggestMistyped = [&] {
		if (caller != SetCaller::Command)
		{
			return;
		}
		if (auto meant = SuggestSetting(manager, name))
		{
			ConfigurationWarning("cmd", "No setting is named %s: it is kept as a new setting that nothing reads. Did "
			                            "you mean %s?\n",
			                     name, *meant);
		}
	};

	if (auto entry = manager->FindEntryRaw(name))
	{
		// A value of the wrong kind would be refused without a word, and a
		// mistyped setting in a configuration file would go unnoticed. The
		// read-only and internal refusals keep their own messages.
		bool locked = manager->GetEntryFlags(name) & (ConVar_ReadOnly | ConVar_Internal);
		if (!locked && !entry->AcceptsText(value))
		{
			ConfigurationWarning("cmd", "%s takes a value of type %s, not \"%s\"; it keeps \"%s\" (default \"%s\"; "
			                            "help %s describes it).\n",
			                     name, entry->GetTypeName(), ShownSettingValue(name, value),
			                     ShownSettingValue(name, entry->GetValueString()),
			                     ShownSettingValue(name, entry->GetDefaultValueString()), name);
			return;
		}
		// While the configuration runs again, read-only settings keep what
		// its first reading gave them without a word; a line that asks for
		// another value than that one is a line that does nothing.
		if (manager->KeepsReadOnlyQuietly(name) && entry->Reading(value) != entry->GetValueString())
		{
			::internal::WarnReadOnlyKept(name, entry->GetValueString(), value);
			return;
		}
		if (manager->IsMadeBySet(name))
		{
			suggestMistyped();
		}
		if (entry->SetValueString(value))
		{
			if (!entry->ReadsExactly(value))
			{
				::internal::WarnReadInexactly(name, entry->GetTypeName(), value, entry->GetValueString());
			}
			if (flags != 0)
			{
				manager->AddEntryFlagsUnreported(name, flags);
			}
		}
		return;
	}

	suggestMistyped();
	// A new text variable; a non-empty value changes it and so reports its
	// flags, which is what makes a `seta` of a new name mark the context for
	// saving.
	auto entry = manager->CreateEntry<std::string>(name, "");
	manager->Register(name, flags | ConVar_Modified, entry);
	entry->SetValueString(value);
}

namespace
{
void Toggle(ConsoleVariableManager* manager, const std::string& name, const std::string& first,
            const std::string& second)
{
	auto entry = manager->FindEntryRaw(name);
	if (!entry)
	{
		return;
	}
	std::string value = entry->GetValueString();
	if (value == "true")
	{
		value = "1";
	}
	else if (value == "false")
	{
		value = "0";
	}
	entry->SetValueString(value == first ? second : first);
}

// A secret's value is never run: its first word would come back as "No such
// command <secret>".
void QueueValue(ConsoleVariableManager* manager, const std::string& name)
{
	if (IsSecretSetting(name))
	{
		ConfigurationWarning("cmd", "%s holds a secret: vstr does not run it as commands.\n", name);
		return;
	}
	if (auto entry = manager->FindEntryRaw(name))
	{
		manager->GetParentContext()->AddToBuffer(entry->GetValueString() + "\n");
	}
}
}

BuiltinVariableCommands::BuiltinVariableCommands(ConsoleVariableManager* variables)
	: manager(variables), commandManager(variables->GetParentContext()->GetCommandManager())
{
	auto setCommand = [this](const char* name, int flags) {
		commands.push_back(std::make_unique<ConsoleCommand>(
			commandManager, name,
			[this, flags](const std::string& variable, const std::string& value) {
				SetOrCreate(variable, value, flags, SetCaller::Command);
			}));
	};

	// Registered before the two-argument form so that a wrong argument count
	// still reports the two-argument form's refusal.
	savedPairToken = commandManager->Register(
		"seta",
		[this](ConsoleExecutionContext& context) {
			if (context.arguments.Count() != 1)
			{
				return false;
			}
			auto pair = ParseSavedSettingPair(context.arguments.Get(0));
			if (!pair)
			{
				return false;
			}
			SetOrCreate(pair->first, pair->second, ConVar_Archive, SetCaller::Command);
			return true;
		},
		1);

	setCommand("set", ConVar_None);
	setCommand("seta", ConVar_Archive);
	setCommand("sets", ConVar_ServerInfo);
	setCommand("setr", ConVar_Replicated);

	commands.push_back(std::make_unique<ConsoleCommand>(
		commandManager, "toggle", [this](const std::string& name) { Toggle(manager, name, "1", "0"); }));
	commands.push_back(std::make_unique<ConsoleCommand>(
		commandManager, "toggle",
		[this](const std::string& name, const std::string& first, const std::string& second) {
			Toggle(manager, name, first, second);
		}));

	commands.push_back(std::make_unique<ConsoleCommand>(
		commandManager, "vstr", [this](const std::string& name) { QueueValue(manager, name); }));
	commands.push_back(std::make_unique<ConsoleCommand>(
		commandManager, "+vstr",
		[this](const std::string& name, const std::string&) { QueueValue(manager, name); }));
	commands.push_back(std::make_unique<ConsoleCommand>(
		commandManager, "-vstr",
		[this](const std::string&, const std::string& other) { QueueValue(manager, other); }));
}

BuiltinVariableCommands::~BuiltinVariableCommands()
{
	commandManager->Unregister(savedPairToken);
}
}
