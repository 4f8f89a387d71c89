// Http2ServerImpl: one Http2Connection per stream, owned by the stream's
// read and close callbacks.

#include "HttpServer.h"
#include "http2/Http2Connection.h"

namespace net
{
Http2ServerImpl::Http2ServerImpl() = default;

Http2ServerImpl::~Http2ServerImpl() = default;

void Http2ServerImpl::OnConnection(fwRefContainer<TcpServerStream> stream)
{
	auto connection = std::make_shared<http2::Http2Connection>(this, stream);
	connection->Start();
	stream->SetReadCallback([connection](const std::vector<uint8_t>& bytes) { connection->OnBytes(bytes); });
	stream->SetCloseCallback([connection]() { connection->OnClose(); });
}
}
