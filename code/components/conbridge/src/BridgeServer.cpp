#include "BridgeServer.h"

#include "CommandLine.h"
#include "ProfileViewLink.h"
#include "SharedRing.h"
#include "TagBridge.h"
#include "TagMessages.h"

#include "MultiplexTcpServer.h"
#include "TcpServerManager.h"
#include "UvLoopManager.h"
#include "console/ConsoleCommandManager.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"
#include "ServerInstanceBase.h"

#include <atomic>

#include <fmt/format.h>

namespace conbridge
{
namespace
{
constexpr int kBridgePort = 29100;

// The server's commands live in its instance's context, a child of the
// process-wide one: the console reaches both through it once a server
// exists. Set on the thread that creates the server, read on the loops.
std::atomic<console::Context*> g_consoleTarget{nullptr};

console::Context* ConsoleTarget()
{
	console::Context* target = g_consoleTarget.load();
	return target ? target : console::GetDefaultContext();
}

void WalkRegisteredCommandNames(const TagBridge::NameVisitor& visit)
{
	for (console::Context* context = ConsoleTarget(); context; context = context->GetParent())
	{
		context->GetCommandManager()->ForAllCommands(visit);
	}
}

// A console's line runs on the main loop as "system.extConsole", which holds
// only what it was granted.
void RunExternalConsoleLine(const std::string& line)
{
	Instance<net::UvLoopManager>::Get()->GetOrCreate("svMain")->EnqueueCallback([line] {
		se::ScopedPrincipal principal(se::Principal{"system.extConsole"});
		ConsoleTarget()->ExecuteSingleCommand(line);
	});
}
}

void StartBridgeServer()
{
	ky::ServerInstanceBase::OnServerCreate.Connect([](ky::ServerInstanceBase* instance) {
		if (instance->HasComponent<console::Context>())
		{
			// The instance's context lives as long as the process.
			g_consoleTarget.store(instance->GetComponent<console::Context>().GetRef());
		}
		return true;
	});
	const std::string commandLine = ReadProcessCommandLine();
	// Never destroyed: the console thread and the loop threads reach it until
	// the process is gone.
	static auto* bridge = new TagBridge(MaskCommandLineSecrets(commandLine), WalkRegisteredCommandNames, RunExternalConsoleLine);
	StartConsoleThread([](std::string_view channel, std::string_view text) { bridge->BroadcastConsoleLine(channel, text); });

	static auto* manager = new net::TcpServerManager("default");
	const char* host = commandLine.contains("-conbridge") ? "0.0.0.0" : "127.0.0.1";
	auto address = net::PeerAddress::FromString(fmt::format("{}:{}", host, kBridgePort), kBridgePort,
	                                            net::PeerAddress::LookupType::NumericOnly);
	if (!address)
	{
		return;
	}
	fwRefContainer<net::TcpServer> server = manager->CreateServer(*address);
	if (!server.GetRef())
	{
		return;
	}
	// Kept alive by the listening server's connection callback.
	fwRefContainer<net::MultiplexTcpServer> multiplexer = new net::MultiplexTcpServer();
	multiplexer->AttachToServer(server);
	StartProfileViewLink(multiplexer);
	fwRefContainer<net::TcpServer> tagChild = multiplexer->CreateServer(MatchTag);
	tagChild->SetConnectionCallback([](fwRefContainer<net::TcpServerStream> stream) { bridge->Accept(stream); });
}
}
