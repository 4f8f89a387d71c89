#include "TcpListenManager.h"

#include "ListenReports.h"
#include "PeerConnectionLimiter.h"
#include "ProxyAddressRanges.h"
#include "VariableWatch.h"
#include "platform/LocalDiscovery.h"

#include "EndpointText.h"
#include "InitFunction.h"

#include "console/CommandSource.h"
#include "console/ConVar.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"

namespace ky
{
namespace
{
constexpr int32_t kDefaultPort = 30120;
constexpr uint16_t kDefaultTimeoutSeconds = 5;
constexpr uint16_t kDefaultHeadTimeoutSeconds = 10;

// A numeric address needs no lookup; asking DNS for a service record of
// "127.0.0.1" would only delay the start and send the query off the machine.
std::optional<net::PeerAddress> ResolveEndpoint(const std::string& text)
{
	if (auto numeric = net::PeerAddress::FromString(text, kDefaultPort, net::PeerAddress::LookupType::NumericOnly))
	{
		return numeric;
	}
	return net::PeerAddress::FromString(text, kDefaultPort, net::PeerAddress::LookupType::ResolveService);
}
}

TcpListenManager::TcpListenManager(const std::string& loopName)
	: m_limiter(std::make_shared<PeerConnectionLimiter>()), m_listenReports(std::make_shared<ListenReports>())
{
	Initialize(loopName);
}

TcpListenManager::~TcpListenManager() = default;

void TcpListenManager::Initialize(const std::string& loopName)
{
	m_tcpStack = MakeRef<net::TcpServerManager>(loopName);
	m_tcpStack->OnConnectionAttempt.Connect(
	    [limiter = m_limiter](const net::PeerAddress& peer) { return limiter->OnConnectionAttempt(peer); });
	m_tcpStack->OnConnectionClosed.Connect([limiter = m_limiter](const net::PeerAddress& peer) {
		limiter->OnConnectionClosed(peer);
		return true;
	});
	m_tcpStack->OnListenResult.Connect([reports = m_listenReports](const net::PeerAddress& address, int status) {
		reports->Record(address, status);
	});
}

void TcpListenManager::AttachToObject(ServerInstanceBase* instance)
{
	instance->SetComponent(m_tcpStack);

	auto context = instance->GetComponent<console::Context>();
	auto* variables = context->GetVariableManager();

	m_addEndpointCommand = std::make_unique<ConsoleCommand>(context, "endpoint_add_tcp",
	                                                        [this](const std::string& address) { AddEndpoint(address); });

	m_portVariable = std::make_unique<ConVar<int32_t>>(context, "netPort", ConVar_None, m_primaryPort);
	m_limitVariable =
	    std::make_unique<ConVar<int32_t>>(context, "net_tcpConnLimit", ConVar_None, PeerConnectionLimiter::kDefaultLimit);
	m_registerDnsVariable = std::make_unique<ConVar<bool>>(context, "sv_registerMulticastDns", ConVar_None, true);
	m_timeoutVariable = std::make_unique<ConVar<uint16_t>>(context, "sv_tcpConnectionTimeoutSeconds", ConVar_None,
	                                                       kDefaultTimeoutSeconds);
	m_headTimeoutVariable = std::make_unique<ConVar<uint16_t>>(context, "sv_tcpHeadTimeoutSeconds", ConVar_None,
	                                                           kDefaultHeadTimeoutSeconds);

	m_limitWatch = std::make_unique<VariableWatch>(
	    variables, *m_limitVariable, std::function<void(const int32_t&)>([limiter = m_limiter](const int32_t& limit) {
		    limiter->SetLimit(limit);
	    }));
	m_timeoutWatch = std::make_unique<VariableWatch>(
	    variables, *m_timeoutVariable,
	    std::function<void(const uint16_t&)>(
	        [stack = m_tcpStack](const uint16_t& seconds) { stack->SetTcpConnectionTimeoutSeconds(seconds); }));
	m_headTimeoutWatch = std::make_unique<VariableWatch>(
	    variables, *m_headTimeoutVariable,
	    std::function<void(const uint16_t&)>(
	        [stack = m_tcpStack](const uint16_t& seconds) { stack->SetTcpHeadTimeoutSeconds(seconds); }));

	ShareProxyRangesVariable(context.GetRef());

	// Without a TCP endpoint nobody is admitted and nothing is served over
	// HTTP; a server can still run so (the UDP side alone), but the
	// operator must hear of it.
	instance->OnConfigurationDone.Connect(
	    [reports = m_listenReports] {
		    reports->PrintRecorded();
		    if (reports->GetListeningCount() == 0)
		    {
			    console::PrintError("servernet",
			                        "No TCP endpoint is listening: players cannot be admitted and /info.json, "
			                        "/players.json and voice are not served. Add a line such as endpoint_add_tcp "
			                        "\"0.0.0.0:30120\" to the configuration.\n");
		    }
	    },
	    -100);
}

void TcpListenManager::AddEndpoint(const std::string& text)
{
	auto address = net::HasUsablePort(text) ? ResolveEndpoint(text) : std::nullopt;
	if (!address)
	{
		console::ConfigurationError("servernet",
		                            "Could not read the TCP endpoint \"%s\": expected an address and port such as "
		                            "0.0.0.0:30120 or [::]:30120, with a port from 1 to 65535.\n",
		                            text);
		return;
	}

	if (m_primaryPort == 0)
	{
		m_primaryPort = address->GetPort();
		if (m_portVariable)
		{
			m_portVariable->GetHelper()->SetValue(m_primaryPort);
		}
		RegisterDns();
	}

	auto multiplexer = MakeRef<net::MultiplexTcpBindServer>(fwRefContainer<net::TcpServerFactory>(m_tcpStack.GetRef()));
	m_multiplexServers.push_back(fwRefContainer<net::MultiplexTcpServer>(multiplexer.GetRef()));

	// Patterns first: the listen starts on the stack's loop as soon as Bind
	// queues it, and a connection must never meet a multiplexer whose
	// children are still being added.
	OnCreateListenMultiplex(fwRefContainer<net::MultiplexTcpServer>(multiplexer.GetRef()));
	multiplexer->Bind(*address);

	m_tcpStack->WaitForQueuedListens();
	m_listenReports->PrintRecorded();
}

void TcpListenManager::AddExternalServer(const fwRefContainer<net::TcpServer>& server)
{
	auto multiplexer = MakeRef<net::MultiplexTcpServer>();
	m_externalServers.push_back(server);
	m_multiplexServers.push_back(multiplexer);

	OnCreateListenMultiplex(multiplexer);
	multiplexer->AttachToServer(server);
}

void TcpListenManager::BlockPeer(const net::PeerAddress& address)
{
	m_limiter->BlockPeer(address);
}

void TcpListenManager::RegisterDns()
{
	if (m_registerDnsVariable && !m_registerDnsVariable->GetValue())
	{
		return;
	}
	platform::RegisterLocalDiscovery(static_cast<uint16_t>(m_primaryPort));
}

static InitFunction g_listenManagerHook([] {
	RegisterProxyRangesVariable();

	ServerInstanceBase::OnServerCreate.Connect(
	    [](ServerInstanceBase* instance) {
		    // SetComponent attaches the manager to the instance.
		    instance->SetComponent(MakeRef<TcpListenManager>("default"));
		    return true;
	    },
	    -1000);
});
}
