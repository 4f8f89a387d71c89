#pragma once

// net::TcpServerManager: makes libuv listening servers on a named accept
// loop, and holds what its servers share: the loop, the connection time-out
// and the peer events through which the listen stack counts and refuses
// connections per address.

#include "KyExport.h"
#include "PeerAddress.h"
#include "Registry.h"
#include "TcpServer.h"
#include "UvLoopManager.h"
#include "fwEvent.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace net
{
class UvTcpServer;

class KY_EXPORT TcpServerManager : public TcpServerFactory
{
public:
	explicit TcpServerManager(const std::string& loopName = "default");
	// Stops every server it made and closes their connections, waiting for
	// their loops; do not destroy a manager on one of its loop threads.
	~TcpServerManager() override;

	// Returns at once; binding and listening happen on the accept loop, and a
	// failure there shows as a trace and OnListenResult (the server then
	// never delivers).
	fwRefContainer<TcpServer> CreateServer(const PeerAddress& address) override;

	uv_loop_t* GetLoop() const { return m_loop->GetLoop(); }
	const std::shared_ptr<uvw::Loop>& GetWrapLoop() const { return m_loop->Get(); }
	const fwRefContainer<UvLoopHolder>& GetLoopHolder() const { return m_loop; }

	// The calling thread's current loop; only valid on a loop thread.
	uv_loop_t* GetCurrentLoop() const;
	std::shared_ptr<uvw::Loop> GetCurrentWrapLoop() const;

	// The cell a setting binds to; read by each new connection, so a change
	// affects only connections accepted afterwards. Writers use the setter
	// (an atomic store) while servers run.
	uint16_t* GetTcpConnectionTimeoutSeconds() { return &m_tcpConnectionTimeoutSeconds; }
	void SetTcpConnectionTimeoutSeconds(uint16_t seconds);
	uint16_t ReadTcpConnectionTimeoutSeconds() const;

	// The head deadline of new connections (TcpServerStream::StartHeadDeadline),
	// set and read as the connection time-out is.
	void SetTcpHeadTimeoutSeconds(uint16_t seconds);
	uint16_t ReadTcpHeadTimeoutSeconds() const;

	// Fired on the accept loop once each server's bind and listen are done:
	// the address and 0 when it listens, else the libuv error code.
	fwEvent<const PeerAddress&, int> OnListenResult;

	// Returns once the accept loop has run every CreateServer task queued
	// before the call (so their OnListenResult has fired); at once on the
	// accept loop itself.
	void WaitForQueuedListens();

	// Fired on a worker loop thread for each accepted peer before a stream is
	// made; a handler returning false gets the socket reset.
	fwEvent<const PeerAddress&> OnConnectionAttempt;
	// Fired on a worker loop thread when an accepted connection's socket closed.
	fwEvent<const PeerAddress&> OnConnectionClosed;

private:
	friend class UvTcpServer;

	void AddServer(const fwRefContainer<TcpServer>& server);

	// Servers that started listening; changed on the accept loop thread only.
	std::set<fwRefContainer<TcpServer>> m_servers;
	fwRefContainer<UvLoopHolder> m_loop;
	uint16_t m_tcpConnectionTimeoutSeconds = 5;
	uint16_t m_tcpHeadTimeoutSeconds = 10;
};
}

DECLARE_INSTANCE_TYPE(net::TcpServerManager)
