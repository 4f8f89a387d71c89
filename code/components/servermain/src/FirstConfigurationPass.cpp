#include "FirstConfigurationPass.h"

#include "ConfigurationFile.h"
#include "SavedSettings.h"
#include "OptionParser.h"

#include "console/CommandSource.h"
#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleCommandManager.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "console/IgnoreCase.h"

#include <array>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

namespace ky
{
namespace
{
// Settings applied even before a variable of the name exists.
constexpr std::array<std::string_view, 9> kStartupSettings = {
	"tandem",     "tandem_enabled",        "tandem_population",   "netlib", "tandem_enableInfinity",
	"tandem_enableBeyond", "gamename", "sv_enforceGameBuild", "resources_useSystemChat",
};

bool IsStartupSetting(std::string_view name)
{
	for (auto setting : kStartupSettings)
	{
		if (EqualsIgnoreCase(setting, name))
		{
			return true;
		}
	}
	return false;
}

void RunInBoth(console::Context* instanceContext, console::Context* defaultContext, const ProgramArguments& command)
{
	instanceContext->ExecuteSingleCommandDirect(command);
	defaultContext->ExecuteSingleCommandDirect(command);
}
}

void RunFirstConfigurationPass(const OptionParser& parser, console::Context* instanceContext,
                               console::Context* defaultContext)
{
	// The full pass runs every command again and reports the mistakes.
	console::ScopedConfigurationWarningsMuted muted;

	fwRefContainer<console::Context> scratch;
	console::CreateContext(nullptr, &scratch);

	scratch->GetCommandManager()->FallbackEvent.Connect(
		[instanceContext, defaultContext](const std::string& name, const ProgramArguments& arguments,
		                                  const std::string&) {
			if (instanceContext->GetVariableManager()->FindEntryRaw(name))
			{
				std::vector<std::string> command{name};
				for (size_t i = 0; i < arguments.Count(); ++i)
				{
					command.push_back(arguments.Get(static_cast<int>(i)));
				}
				ProgramArguments whole(std::move(command));
				instanceContext->ExecuteSingleCommandDirect(whole);
				// The default context gets it only where it has the variable too;
				// elsewhere it would only report an unknown command.
				if (defaultContext->GetVariableManager()->FindEntryRaw(name))
				{
					defaultContext->ExecuteSingleCommandDirect(whole);
				}
			}
			else if (IsStartupSetting(name) && arguments.Count() >= 1)
			{
				RunInBoth(instanceContext, defaultContext, {"set", name, arguments.Get(0)});
			}
			// Whatever it was, it is handled: the full pass runs it for real.
			return false;
		});

	std::deque<std::string> pendingFiles;
	{
		ConsoleCommand queueExec(scratch, "exec", [&pendingFiles](const std::string& fileName) {
			pendingFiles.push_back(fileName);
		});

		RunSavedSettings(scratch.GetRef());
		for (const auto& command : parser.commands)
		{
			if (!command.empty())
			{
				scratch->ExecuteSingleCommandDirect(ProgramArguments(command));
			}
		}

		// Files named inside a file run after it, in the order they were named.
		while (!pendingFiles.empty())
		{
			std::string fileName = std::move(pendingFiles.front());
			pendingFiles.pop_front();

			// A missing file is reported by the full pass, which reads it again.
			if (auto text = ReadConfigurationFile(fileName))
			{
				scratch->AddFileToBuffer(*text, fileName);
				scratch->ExecuteBuffer();
			}
		}
	}

	// Server-information settings are announced to clients; they are set by
	// the full pass, once the subsystems that announce them are there.
	std::vector<std::pair<std::string, std::string>> settled;
	scratch->GetVariableManager()->ForAllVariables(
		[&settled](const std::string& name, int flags, const ConsoleVariableManager::EntryPtr& entry) {
			if (!(flags & ConVar_ServerInfo))
			{
				settled.emplace_back(name, entry->GetValueString());
			}
		});
	for (const auto& [name, value] : settled)
	{
		RunInBoth(instanceContext, defaultContext, {"set", name, value});
	}
}
}
