#include "KydkInstance.h"

#include "OptionParser.h"
#include "SdkIpc.h"
#include "UvLoopManager.h"
#include "Utils.h"

#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "se/Security.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace ky
{
namespace
{
void RunAll(console::Context& context, std::initializer_list<ProgramArguments> commands)
{
	for (const auto& command : commands)
	{
		context.ExecuteSingleCommandDirect(command);
	}
}
}

KydkInstance::KydkInstance()
{
	std::error_code error;
	auto root = std::filesystem::canonical(".", error);
	if (!error)
	{
		m_rootPath = root.string();
	}

	fwRefContainer<console::Context> context;
	console::CreateContext(console::GetDefaultContext(), &context);
	SetComponent(context);
	m_quitCommand = std::make_unique<ConsoleCommand>(context, "quit", [this]() { Quit("Quit command executed."); });
	m_quitWithReasonCommand =
	    std::make_unique<ConsoleCommand>(context, "quit", [this](const std::string& reason) { Quit(reason); });
	SetComponent(MakeRef<OptionParser>());
}

KydkInstance::~KydkInstance() = default;

bool KydkInstance::ParseCommandLine(const std::string& commandLine)
{
	return GetComponent<OptionParser>()->Parse(commandLine);
}

void KydkInstance::Quit(const std::string& reason)
{
	OnQuitRequested(reason);
	m_stopRequested = true;
}

void KydkInstance::Run()
{
	trace("Running in KyDK mode\n");
	{
		se::ScopedPrincipal principal(se::Principal{"system.console"});
		auto context = GetComponent<console::Context>();
		RunAll(*context, {{"set", "svgui_disable", "1"}, {"set", "sv_kydkMode", "1"}, {"set", "sv_kydkServerMode", "1"}});

		fwRefContainer<kydk::SdkIpc> link(new kydk::SdkIpc(this, GetComponent<OptionParser>()->GetPipeId()));
		// The link's handlers and timer refer to it until the process ends.
		link->AddRef();
		link->WaitForInitDone();
		if (m_stopRequested)
		{
			return;
		}

		auto* variables = context->GetVariableManager();
		variables->silentReadOnly = true;
		RunAll(*context, {{"set", "sv_lan", "1"}, {"set", "tandem", "on"}, {"set", "sv_maxclients", "2"}});
		variables->silentReadOnly = false;

		OnServerCreate(this);

		RunAll(*context, {{"endpoint_add_tcp", "127.0.0.1:30120"}, {"endpoint_add_udp", "127.0.0.1:30120"}});
		seGetCurrentContext()->AddAccessControlEntry(se::Principal{"resource.sdk-game"}, se::Object{"command"},
		                                             se::AccessType::Allow);
		link->SendStarted();

		auto loop = Instance<net::UvLoopManager>::Get()->GetOrCreate("svMain");
		loop->EnqueueCallback([self = fwRefContainer<KydkInstance>(this), link] {
			self->OnConfigurationDone();
			link->SendReady();
		});
	}

	while (!m_stopRequested)
	{
		std::this_thread::sleep_for(std::chrono::seconds(1));
	}
}
}
