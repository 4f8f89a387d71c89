/*
 * Routes HTTP requests from a server instance's listen ports to handlers registered by path
 * prefix. Each new listen multiplexer gets a plain HTTP branch and a TLS branch, and both feed the
 * same two protocol servers. Those servers share one handler, which passes each request to
 * RouteRequest, where the route table picks the target's handler or a 404 is sent. A hook run at
 * server creation builds the manager, ties it to the timeout variable and attaches it to the
 * instance.
 */
#include "HttpServerManager.h"

#include "HttpRouteTable.h"
#include "ProtocolPatterns.h"
#include "ServerTlsCredentials.h"
#include "SharedVariable.h"
#include "TcpListenManager.h"
#include "VariableWatch.h"

#include "InitFunction.h"

#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <string>

namespace ky
{
// One event for the whole process: its listeners hear of the TLS multiplexers of every instance.
fwEvent<fwRefContainer<net::MultiplexTcpServer>> HttpServerManager::OnCreateTlsMultiplex;

// The one handler on both protocol servers: every request is routed here.
class HttpServerManager::Handler final : public net::HttpHandler
{
public:
	explicit Handler(HttpServerManager* registry) : m_registry(registry) {}

	bool HandleRequest(fwRefContainer<net::HttpRequest> request, fwRefContainer<net::HttpResponse> response) override
	{
		return m_registry->RouteRequest(request, response);
	}

private:
	// The registry owns the servers that own this handler.
	HttpServerManager* m_registry;
};

HttpServerManager::HttpServerManager() : m_routes(std::make_unique<HttpRouteTable>())
{
	// Both servers get this same handler object, so a route answers alike over HTTP/1.1 and
	// HTTP/2.
	m_handler = MakeRef<Handler>(this);
	m_http1Server = MakeRef<net::HttpServerImpl>();
	m_http1Server->RegisterHandler(fwRefContainer<net::HttpHandler>(m_handler.GetRef()));
	m_http2Server = MakeRef<net::Http2ServerImpl>();
	m_http2Server->RegisterHandler(fwRefContainer<net::HttpHandler>(m_handler.GetRef()));
}

// Defined here because destroying the route table's unique_ptr needs the complete HttpRouteTable
// type.
HttpServerManager::~HttpServerManager() = default;

void HttpServerManager::AddEndpoint(const std::string& prefix, const HandlerFunction& handler)
{
	// An empty function is dropped, since calling it in RouteRequest would throw. The result of
	// Add is ignored too: a second handler for the same prefix silently has no effect.
	if (handler)
	{
		m_routes->Add(prefix, handler);
	}
}

void HttpServerManager::RemoveEndpoint(const std::string& prefix)
{
	m_routes->Remove(prefix);
}

void HttpServerManager::AttachToObject(ServerInstanceBase* instance)
{
	// Must happen before the first endpoint is added, because the listen manager does not announce
	// earlier multiplexers to handlers connected later.
	AttachToListenManager(instance->GetComponent<TcpListenManager>().GetRef());
}

void HttpServerManager::AttachToListenManager(TcpListenManager* listenManager)
{
	// The listen manager keeps the registry as long as it can make
	// multiplexers, and releases it only after its TCP stack.
	listenManager->OnCreateListenMultiplex.Connect(
	    [self = fwRefContainer<HttpServerManager>(this)](fwRefContainer<net::MultiplexTcpServer> multiplexer) {
		    return self->SetUpProtocols(multiplexer);
	    });
}

bool HttpServerManager::SetUpProtocols(const fwRefContainer<net::MultiplexTcpServer>& multiplexer)
{
	m_http1Server->AttachToServer(multiplexer->CreateServer(MatchHttpRequestLine));

	auto tls = MakeRef<net::TLSServer>(multiplexer->CreateServer(MatchTlsClientHello), GetServerTlsCredentials());
	// These names must be the ones asked for in the two GetProtocolServer calls that follow.
	tls->SetProtocolList({"h2", "http/1.1"});
	m_http2Server->AttachToServer(tls->GetProtocolServer("h2"));
	m_http1Server->AttachToServer(tls->GetProtocolServer("http/1.1"));

	// TLS streams without one of those protocols: HTTP first, then whatever
	// other components put there.
	auto tlsMultiplexer = MakeRef<net::MultiplexTcpServer>();
	m_http1Server->AttachToServer(tlsMultiplexer->CreateServer(MatchHttpRequestLine));
	// Listeners add their patterns after the HTTP one and before the multiplexer is attached to
	// the TLS server, so the patterns are in place when streams start to arrive.
	OnCreateTlsMultiplex(tlsMultiplexer);
	tlsMultiplexer->AttachToServer(fwRefContainer<net::TcpServer>(tls.GetRef()));

	// Holds a reference to the TLS server beyond this call, for as long as the manager keeps the
	// list.
	m_tlsServers.push_back(tls);
	return true;
}

bool HttpServerManager::RouteRequest(const fwRefContainer<net::HttpRequest>& request,
                                     const fwRefContainer<net::HttpResponse>& response)
{
	const auto& target = request->GetPath();
	auto handler = m_routes->Find(std::string_view(target.data(), target.size()));
	if (handler)
	{
		// The setting is in seconds and the response takes milliseconds: the default 300 becomes
		// 300000. It is read for each request, so a change applies from the next one.
		response->SetConnectionTimeout(uint64_t(GetHandlerConnectionTimeoutSeconds()) * 1000);
		(*handler)(request, response);
		return true;
	}

	response->SetStatusCode(404);
	// The body repeats the target, which the client chose: it must never be
	// taken for a page.
	response->SetHeader(HeaderString("Content-Type"), "text/plain; charset=utf-8");
	response->SetHeader(HeaderString("X-Content-Type-Options"), "nosniff");
	std::string text;
	// The fixed words take 17 bytes, so 20 spare ones let the text be built with a single
	// allocation.
	text.reserve(target.size() + 20);
	text.append("Route ").append(target.view()).append(" not found.");
	response->End(std::move(text));
	return true;
}

struct HttpServerManagerHook
{
	// Process-wide, in the default context; never destroyed, like that context.
	static inline ConVar<uint16_t>* handlerTimeout = nullptr;

	static bool OnServerCreate(ServerInstanceBase* instance)
	{
		auto registry = MakeRef<HttpServerManager>();
		auto context = instance->GetComponent<console::Context>();

		// The first instance creates the variable; later ones find it set and only share it with
		// their own context.
		if (!handlerTimeout)
		{
			handlerTimeout = new ConVar<uint16_t>(console::GetDefaultContext(), "sv_httpHandlerConnectionTimeoutSeconds",
			                                      ConVar_None, uint16_t(300));
		}
		ShareVariableWithContext(context.GetRef(), "sv_httpHandlerConnectionTimeoutSeconds",
		                         handlerTimeout->GetHelper());
		// The callback holds a plain pointer because the registry owns the watch; a counted
		// reference would form a cycle and keep the registry alive forever.
		registry->m_timeoutWatch = std::make_unique<VariableWatch>(
		    console::GetDefaultContext()->GetVariableManager(), *handlerTimeout,
		    std::function<void(const uint16_t&)>([registry = registry.GetRef()](const uint16_t& seconds) {
			    registry->SetHandlerConnectionTimeoutSeconds(seconds);
		    }));

		// SetComponent attaches the registry to the instance.
		instance->SetComponent(registry);
		return true;
	}
};

static InitFunction g_httpServerManagerHook([] {
	ServerInstanceBase::OnServerCreate.Connect(&HttpServerManagerHook::OnServerCreate, -100);
});
}
