#pragma once

// Request handlers and the base of both protocol servers. A server is
// attached to one or more TCP servers; each new stream becomes a
// connection of the server's protocol, whose requests are offered to the
// handlers, the one registered last first, until one takes the request.

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "KyExport.h"
#include "TcpServer.h"
#include "fwRefCountable.h"

#include <atomic>

namespace net
{
class KY_EXPORT HttpHandler : public fwRefCountable
{
public:
	// True when this handler took the request; false lets the next one try.
	virtual bool HandleRequest(fwRefContainer<HttpRequest> request, fwRefContainer<HttpResponse> response) = 0;
};

class KY_EXPORT HttpServerBase : public fwRefCountable
{
};

class KY_EXPORT HttpServer : public HttpServerBase
{
public:
	HttpServer();
	~HttpServer() override;

	// The TCP server's connection callback holds a plain pointer: the HTTP
	// server's owner keeps it alive while the TCP server may hand it streams.
	virtual void AttachToServer(fwRefContainer<TcpServer> server);

	// Any thread; handlers stay registered until the server is destroyed.
	virtual void RegisterHandler(fwRefContainer<HttpHandler> handler);

	// Asks the handlers from the newest on; stops at the first that takes
	// the request, or as soon as the response has ended. Used by the
	// protocol connections on their network threads.
	void OfferRequest(const fwRefContainer<HttpRequest>& request, const fwRefContainer<HttpResponse>& response) const;

private:
	virtual void OnConnection(fwRefContainer<TcpServerStream> stream) = 0;

	struct HandlerNode
	{
		fwRefContainer<HttpHandler> handler;
		HandlerNode* next;
	};

	// Newest first. Nodes are pushed atomically and never removed before
	// the destructor, so network threads walk the list without a lock.
	std::atomic<HandlerNode*> m_handlers{nullptr};
};

// The HTTP/1.1 server: requests, bodies, keep-alive and pipelining on
// plain streams (and TLS streams that agreed on "http/1.1").
class KY_EXPORT HttpServerImpl : public HttpServer
{
public:
	HttpServerImpl();
	~HttpServerImpl() override;

private:
	void OnConnection(fwRefContainer<TcpServerStream> stream) override;
};

// The HTTP/2 server: one nghttp2 session per stream (TLS streams that
// agreed on "h2", or plain streams that start with the client preface).
class KY_EXPORT Http2ServerImpl : public HttpServer
{
public:
	Http2ServerImpl();
	~Http2ServerImpl() override;

private:
	void OnConnection(fwRefContainer<TcpServerStream> stream) override;
};
}
