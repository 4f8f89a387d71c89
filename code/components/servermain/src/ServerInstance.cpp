#include "ServerInstance.h"

#include "CommandLineSplit.h"
#include "ConfigurationFile.h"
#include "ConsolePrincipal.h"
#include "CrashDumpSettings.h"
#include "FirstConfigurationPass.h"
#include "HelpCommands.h"
#include "LogFileSetting.h"
#include "OptionParser.h"
#include "SavedSettings.h"
#include "Utils.h"

#include "Tracing.h"
#include "UvLoopManager.h"

#include "console/CommandSource.h"
#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleCommandManager.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "se/Security.h"

#include <filesystem>

namespace ky
{
ServerInstance::ServerInstance()
{
	fwRefContainer<console::Context> context;
	console::CreateContext(console::GetDefaultContext(), &context);
	SetComponent(context);

	m_execCommand = std::make_unique<ConsoleCommand>(context, "exec", [this](const std::string& fileName) {
		Exec(fileName);
	});
	m_quitCommand = std::make_unique<ConsoleCommand>(context, "quit", [this]() {
		Quit("Quit command executed.");
	});
	m_quitWithReasonCommand = std::make_unique<ConsoleCommand>(context, "quit", [this](const std::string& reason) {
		Quit(reason);
	});

	m_helpCommands = std::make_unique<console::HelpCommands>(context.GetRef());
	m_logFile = std::make_unique<LogFileSetting>(context.GetRef());
	std::error_code error;
	m_crashDumps = std::make_unique<CrashDumpSettings>(context.GetRef(), std::filesystem::current_path(error).string());

	SetComponent(MakeRef<OptionParser>());
}

ServerInstance::~ServerInstance() = default;

bool ServerInstance::SetCommandLine(const std::string& commandLine)
{
	auto split = SplitCommandLine(commandLine);
	if (!split)
	{
		console::PrintError("servermain", "Could not read the command line: %s\n", split.error());
		return false;
	}

	auto parser = GetComponent<OptionParser>();
	parser->setPairs = std::move(split->setList);
	parser->commands = std::move(split->commandList);
	return true;
}

void ServerInstance::Exec(const std::string& fileName)
{
	auto text = ReadConfigurationFile(fileName);
	if (!text)
	{
		console::ConfigurationNotice("cmd", "No such config file: %s\n", fileName);
		return;
	}
	auto context = GetComponent<console::Context>();
	context->AddFileToBuffer(*text, fileName);
	context->ExecuteBuffer();
}

void ServerInstance::Quit(const std::string& reason)
{
	trace("-> Quitting: %s\n", reason);
	// A supervisor that reads the records (tools/run-server.sh) tells a
	// requested stop from a fatal error by this one: both exit with 1.
	StructuredTrace({{"type", "quit"}, {"reason", reason}});
	SaveChangedSettings(GetComponent<console::Context>().GetRef());
	OnQuitRequested(reason);
	m_stopRequested = true;
	m_stopRequested.notify_all();
}

void ServerInstance::Run()
{
	auto parser = GetComponent<OptionParser>();
	auto context = GetComponent<console::Context>();
	{
		ConsolePrincipal principal;

		console::Context* defaultContext = console::GetDefaultContext();
		for (const auto& [name, value] : parser->setPairs)
		{
			// The game and the administration mode decide what loads, so the
			// process-wide settings learn them before anything attaches; so
			// does every variable that already lives in the process-wide
			// context, which the instance's own `set` would only shadow.
			if (name == "CastellanServerMode" || name == "gamename" ||
			    defaultContext->GetVariableManager()->FindEntryRaw(name))
			{
				defaultContext->ExecuteSingleCommandDirect({"set", name, value});
			}
			context->ExecuteSingleCommandDirect({"set", name, value});
		}

		RunFirstConfigurationPass(*parser, context.GetRef(), defaultContext);

		std::error_code error;
		auto root = std::filesystem::canonical(std::filesystem::current_path(error), error);
		if (!error)
		{
			m_rootPath = root.string();
		}

		OnServerCreate(this);

		auto loop = Instance<net::UvLoopManager>::Get()->GetOrCreate("svMain");
		loop->EnqueueCallback([self = fwRefContainer<ServerInstance>(this)] {
			self->RunFullPass();
		});
	}

	// The stop flag is set wherever `quit` runs; nothing else wakes this
	// thread.
	m_stopRequested.wait(false);
}

void ServerInstance::RunFullPass()
{
	ConsolePrincipal principal;

	auto parser = GetComponent<OptionParser>();
	auto context = GetComponent<console::Context>();

	// Only the setting's existence counts, not its value.
	if (console::GetDefaultContext()->GetVariableManager()->FindEntryRaw("CastellanServerMode"))
	{
		context->ExecuteSingleCommandDirect({"start", "monitor"});
	}

	context->ExecuteSingleCommandDirect({"con_addChannelFilter", "forward:*/*", "noprint"});

	seGetCurrentContext()->AddAccessControlEntry(se::Principal{"system.console"}, se::Object{"webadmin"},
	                                             se::AccessType::Allow);
	seGetCurrentContext()->AddAccessControlEntry(se::Principal{"resource.monitor"}, se::Object{"command.quit"},
	                                             se::AccessType::Allow);

	// Read-only settings keep what the first pass gave them.
	auto* variables = context->GetVariableManager();
	variables->silentReadOnly = true;
	RunSavedSettings(context.GetRef());
	for (const auto& command : parser->commands)
	{
		context->ExecuteSingleCommandDirect(ProgramArguments(command));
	}
	variables->silentReadOnly = false;

	OnConfigurationDone();

	StartSavingSettings(context.GetRef());
}
}
