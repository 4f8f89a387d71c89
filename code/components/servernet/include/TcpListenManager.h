#pragma once

// ky::TcpListenManager: a server instance's TCP listen endpoints. It owns the
// instance's TCP stack, turns each `endpoint_add_tcp` into a listening
// first-bytes multiplexer, keeps the first endpoint's port as the server's
// primary port (`netPort`), limits how many connections one address may hold
// (`net_tcpConnLimit`; loopback IPv4 peers and trusted proxies are exempt),
// and tells its listeners about every new multiplexer so they can put their
// protocol patterns on it before the port starts listening.
//
// Threads: the accept filter and the close notice run on the TCP stack's
// worker loops; AddEndpoint, AddExternalServer and AttachToObject belong to
// one thread at a time (the one that runs configuration); BlockPeer and the
// setting changes may come from any thread.

#include "KyExport.h"
#include "MultiplexTcpServer.h"
#include "PeerAddress.h"
#include "Registry.h"
#include "ServerInstanceBase.h"
#include "TcpServer.h"
#include "TcpServerManager.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ConsoleCommand;
template<typename T>
class ConVar;

namespace ky
{
class ListenReports;
class PeerConnectionLimiter;
class VariableWatch;

class KY_EXPORT TcpListenManager : public fwRefCountable, public IAttached<ServerInstanceBase>
{
public:
	explicit TcpListenManager(const std::string& loopName = "default");
	~TcpListenManager() override;

	// Runs the server's streams through a new multiplexer of this manager, as
	// for an endpoint, but leaves the primary port alone.
	virtual void AddExternalServer(const fwRefContainer<net::TcpServer>& server);

	// Registers `endpoint_add_tcp` and the listen settings in the instance's
	// context, and stores the TCP stack in the instance's registry.
	void AttachToObject(ServerInstanceBase* instance) override;

	// Makes a new TCP stack on the named loop, replacing the previous one.
	void Initialize(const std::string& loopName);

	// "host[:port]" (30120 when the port is left out; IPv6 in brackets). A
	// text that names no address is reported as an error and ignored; so is
	// an address that cannot be listened on (the endpoint then stays in the
	// list and accepts nothing). Returns once the listen is done.
	void AddEndpoint(const std::string& address);

	// Refuses every later connection from the address; open ones stay.
	void BlockPeer(const net::PeerAddress& address);

	// 0 until the first endpoint named a port.
	int GetPrimaryPort() const { return m_primaryPort; }

	fwRefContainer<net::TcpServerManager> GetTcpStack() const { return m_tcpStack; }

	// Fired with each new multiplexer, before it receives connections;
	// handlers connected later are not told about earlier ones.
	fwEvent<fwRefContainer<net::MultiplexTcpServer>> OnCreateListenMultiplex;

private:
	void RegisterDns();

	// The stack's peer events hold this, not the manager, so they stay safe
	// while the stack outlives the manager in other holders.
	std::shared_ptr<PeerConnectionLimiter> m_limiter;
	std::shared_ptr<ListenReports> m_listenReports;
	fwRefContainer<net::TcpServerManager> m_tcpStack;
	std::vector<fwRefContainer<net::MultiplexTcpServer>> m_multiplexServers;
	std::vector<fwRefContainer<net::TcpServer>> m_externalServers;

	std::unique_ptr<ConsoleCommand> m_addEndpointCommand;
	std::unique_ptr<ConVar<int32_t>> m_portVariable;
	std::unique_ptr<ConVar<int32_t>> m_limitVariable;
	std::unique_ptr<ConVar<bool>> m_registerDnsVariable;
	std::unique_ptr<ConVar<uint16_t>> m_timeoutVariable;
	std::unique_ptr<ConVar<uint16_t>> m_headTimeoutVariable;
	std::unique_ptr<VariableWatch> m_limitWatch;
	std::unique_ptr<VariableWatch> m_timeoutWatch;
	std::unique_ptr<VariableWatch> m_headTimeoutWatch;

	int m_primaryPort = 0;
};
}

DECLARE_INSTANCE_TYPE(ky::TcpListenManager)
