// HttpServerImpl: wires each new stream to an Http1Connection.

#include "HttpServer.h"
#include "http1/Http1Connection.h"

namespace net
{
HttpServerImpl::HttpServerImpl() = default;

HttpServerImpl::~HttpServerImpl() = default;

void HttpServerImpl::OnConnection(fwRefContainer<TcpServerStream> stream)
{
	auto connection = std::make_shared<http1::Http1Connection>(this, stream, std::make_shared<http1::HttpState>());
	connection->Start();
}
}
