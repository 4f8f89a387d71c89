// The game server's UDP side as the operator sees it: the ENet backend every
// server gets, `endpoint_add_udp`, and the last word to the players when the
// process ends abnormally.

#include "transport/UdpEndpoints.h"

#include "transport/EnetBackend.h"
#include "core/GameServer.h"
#include "ServerInstanceBase.h"
#include "core/CallbackList.h"
#include "core/GameServerParts.h"
#include "core/ServerPerfComponent.h"

#include "enet/Socket.h"

#include "EndpointText.h"

#include "LifeCycle.h"
#include "Tracing.h"
#include "UvLoopManager.h"
#include "console/CommandSource.h"
#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace ky
{
namespace
{
lifecycle::LifeCycleComponentEnabler g_lifeCycle;

// Every game server talks over ENet.
const GameServerPartRegistration g_enetBackend(GameServerPartOrder::NetBackend, [](GameServer& server) {
	server.SetNetBackend(CreateEnetNetBackend(&server));
});

// One process-wide slot; registering again replaces the command.
std::unique_ptr<ConsoleCommand> g_endpointAddUdp;

constexpr const char* kBindSource = "gamesrv/src/GameServerNet.ENet";

void AddUdpEndpoint(GameServer* server, const std::string& text, bool startingUp)
{
	if (!net::HasUsablePort(text))
	{
		console::ConfigurationError("gamesrv",
		                            "Could not read the UDP endpoint \"%s\": expected an address and port such as "
		                            "0.0.0.0:30120 or [::]:30120, with a port from 1 to 65535.\n",
		                            text);
		return;
	}
	auto address = net::PeerAddress::FromString(text, 30120);
	if (!address)
	{
		console::ConfigurationError("gamesrv", "Could not resolve the UDP endpoint %s.\n", text);
		return;
	}

	std::promise<bool> bound;
	auto result = bound.get_future();
	server->GetCallbackList(LoopId::Network).Add([server, &address, &bound] {
		bound.set_value(server->GetNetBackend()->CreateUdpHost(*address));
	});
	if (result.get())
	{
		console::Printf("gamesrv", "Listening on UDP %s.\n", address->ToString());
		return;
	}

	std::string where = address->ToString();
	if (StructuredTraceEnabled())
	{
		StructuredTraceReal("gamesrv", "CreateUdpHost", kBindSource, 519,
		                    nlohmann::json::object({{"address", where}, {"type", "bind_error"}}));
	}
	// The configuration line that asked for it, as every other mistake of
	// the configuration names its line.
	std::string line = console::DescribeCurrentCommandSource();
	if (startingUp)
	{
		ReportErrorAt(kBindSource, 520, 0x8E2A13DD,
		              "%sCould not bind on %s - is this address valid and not already in use?\n", line, where);
	}
	// A server that runs already keeps running on its other endpoints.
	console::PrintError("gamesrv", "%sCould not bind on %s - is this address valid and not already in use?\n", line,
	                    where);
}

void AnnounceShutdown(GameServer* server, const char* reason)
{
	std::string text = std::string("error Server shutting down: ") + (reason ? reason : "");
	// The process is ending: wait a little for svNetwork, never for ever.
	server->GetCallbackList(LoopId::Network).RunAndWait(
	    [server, text] {
		    if (NetBackendHost* host = server->GetNetBackendHost())
		    {
			    for (const net::PeerAddress& address : host->GetPeerAddresses())
			    {
				    server->GetNetBackend()->SendOutOfBand(address, text, true);
			    }
		    }
	    },
	    std::chrono::seconds(1));
}

void OnAttached(GameServer* server, ServerInstanceBase* instance)
{
	// Until the configuration has run, a failed bind ends the process.
	auto startingUp = std::make_shared<std::atomic<bool>>(true);
	instance->OnConfigurationDone.Connect([startingUp] { *startingUp = false; }, 0);

	g_endpointAddUdp = std::make_unique<ConsoleCommand>(
	    instance->GetComponent<console::Context>().GetRef(), "endpoint_add_udp",
	    [server, startingUp](const std::string& text) { AddUdpEndpoint(server, text, *startingUp); });

	instance->GetComponent<ServerPerfComponent>()->AddCounter(
	    "udp_receive_queue_drops_total", "Datagrams dropped because a UDP endpoint's receive queue was full",
	    [] { return enet::enet_socket_dropped_total(); });
	instance->GetComponent<ServerPerfComponent>()->AddCounter(
	    "udp_receive_oversize_drops_total", "Datagrams dropped because they were longer than a UDP endpoint takes",
	    [] { return enet::enet_socket_oversize_total(); });

	lifecycle::OnAbnormalTermination().Connect(
	    [server](void* reason) { AnnounceShutdown(server, static_cast<const char*>(reason)); }, 0);
}
}

void ConnectUdpCommands(GameServer* server)
{
	server->OnAttached.Connect([server](ServerInstanceBase* instance) { OnAttached(server, instance); });
}
}
