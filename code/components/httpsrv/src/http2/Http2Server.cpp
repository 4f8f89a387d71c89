// Http2ServerImpl: one Http2Connection per stream, owned by the stream's
// close callback.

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
	// The close callback owns the connection; the read callback only points
	// at it (the read step holds a reference while it runs), so the stream
	// copies it without an allocation per read. Close first: a multiplexer's
	// stream hands over its first bytes from inside SetReadCallback.
	stream->SetCloseCallback([connection]() { connection->OnClose(); });
	stream->SetReadCallback([raw = connection.get()](const std::vector<uint8_t>& bytes) { raw->OnBytes(bytes); });
}
}
