#pragma once

// ky::HttpServerManager: a server instance's HTTP endpoints. Components
// register a handler under a path prefix (AddEndpoint); every request that
// arrives on any listen endpoint, as plain HTTP/1.1, HTTP/1.1 over TLS or
// HTTP/2 over TLS, reaches the handler of the longest prefix that covers its
// target, in any letter case, or gets "404 Route <target> not found.".
//
// It also puts the protocol patterns on every listen multiplexer of its
// TcpListenManager: an HTTP request line goes to the HTTP/1.1 server, a TLS
// ClientHello to a TLS server offering "h2" and "http/1.1" (HTTP/2 and
// HTTP/1.1 servers behind it); TLS streams that agreed on neither go to a
// second multiplexer, which other components extend through
// OnCreateTlsMultiplex.
//
// Handlers run on the TCP stack's loop thread that carries the connection,
// must not block, and may answer later from any thread through the response
// they hold; its connection time-out is already the handler time-out
// (`sv_httpHandlerConnectionTimeoutSeconds`, 300 seconds by default).
//
// Lifetime: the TLS and HTTP servers live in this object and the listen
// multiplexers call into them. A listen manager keeps the registry it was
// attached to and lets go of it only after its TCP stack, so the stack must
// not outlive the listen manager in other holders (the instance's registry
// holds it too: release that slot with the listen manager's).

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "HttpServer.h"
#include "KyExport.h"
#include "MultiplexTcpServer.h"
#include "Registry.h"
#include "ServerInstanceBase.h"
#include "TLSServer.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ky
{
class HttpRouteTable;
class TcpListenManager;
class VariableWatch;

class KY_EXPORT HttpServerManager : public fwRefCountable, public IAttached<ServerInstanceBase>
{
public:
	using HandlerFunction = std::function<void(const fwRefContainer<net::HttpRequest>& request,
	                                           fwRefContainer<net::HttpResponse> response)>;

	HttpServerManager();
	~HttpServerManager() override;

	// Any thread. Give the prefix with its leading "/". The first handler of
	// a prefix stays: a second registration of the same prefix is ignored.
	// An empty handler is refused.
	virtual void AddEndpoint(const std::string& prefix, const HandlerFunction& handler);

	// Any thread; the prefix exactly as registered, case included.
	virtual void RemoveEndpoint(const std::string& prefix);

	// Sets the protocols up on every multiplexer the instance's listen
	// manager makes from now on.
	void AttachToObject(ServerInstanceBase* instance) override;

	// The same for a listen manager outside a server instance.
	void AttachToListenManager(TcpListenManager* listenManager);

	// Any thread.
	void SetHandlerConnectionTimeoutSeconds(uint16_t seconds) { m_handlerTimeoutSeconds.store(seconds); }
	uint16_t GetHandlerConnectionTimeoutSeconds() const { return m_handlerTimeoutSeconds.load(); }

	// Fired with each TLS multiplexer after its HTTP child, before it
	// receives streams; connect handlers before the first endpoint is added.
	static fwEvent<fwRefContainer<net::MultiplexTcpServer>> OnCreateTlsMultiplex;

private:
	class Handler;
	friend struct HttpServerManagerHook;

	bool RouteRequest(const fwRefContainer<net::HttpRequest>& request, const fwRefContainer<net::HttpResponse>& response);
	bool SetUpProtocols(const fwRefContainer<net::MultiplexTcpServer>& multiplexer);

	fwRefContainer<net::HttpServer> m_http1Server;
	fwRefContainer<net::HttpServer> m_http2Server;
	fwRefContainer<Handler> m_handler;
	std::unique_ptr<HttpRouteTable> m_routes;
	std::atomic<uint16_t> m_handlerTimeoutSeconds{300};
	// Follows the process-wide variable for registries made by the hook.
	std::unique_ptr<VariableWatch> m_timeoutWatch;
	// The TLS servers of every multiplexer set up so far; changed only by the
	// thread that adds endpoints.
	std::vector<fwRefContainer<net::TLSServer>> m_tlsServers;
};
}

DECLARE_INSTANCE_TYPE(ky::HttpServerManager)
