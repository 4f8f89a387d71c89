#include "HttpServer.h"

namespace net
{
HttpServer::HttpServer() = default;

HttpServer::~HttpServer()
{
	for (HandlerNode* node = m_handlers.load(); node;)
	{
		HandlerNode* next = node->next;
		delete node;
		node = next;
	}
}

void HttpServer::AttachToServer(fwRefContainer<TcpServer> server)
{
	server->SetConnectionCallback([this](fwRefContainer<TcpServerStream> stream) { OnConnection(std::move(stream)); });
}

void HttpServer::RegisterHandler(fwRefContainer<HttpHandler> handler)
{
	auto* node = new HandlerNode{std::move(handler), m_handlers.load()};
	while (!m_handlers.compare_exchange_weak(node->next, node))
	{
	}
}

void HttpServer::OfferRequest(const fwRefContainer<HttpRequest>& request,
                              const fwRefContainer<HttpResponse>& response) const
{
	for (HandlerNode* node = m_handlers.load(); node; node = node->next)
	{
		if (node->handler->HandleRequest(request, response) || response->HasEnded())
		{
			return;
		}
	}
}
}
