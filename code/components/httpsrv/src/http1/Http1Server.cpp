// HttpServerImpl: wires each new stream to an Http1Connection. The read
// callback owns the connection; the re-parse callback in the shared state
// holds a copy of the read callback, a loop that the close step breaks.

#include "HttpServer.h"
#include "http1/Http1Connection.h"

namespace net
{
HttpServerImpl::HttpServerImpl() = default;

HttpServerImpl::~HttpServerImpl() = default;

void HttpServerImpl::OnConnection(fwRefContainer<TcpServerStream> stream)
{
	auto state = std::make_shared<http1::HttpState>();
	auto connection = std::make_shared<http1::Http1Connection>(this, stream, state);

	TcpReadCallback read = [connection](const std::vector<uint8_t>& bytes) {
		connection->OnBytes(bytes);
	};

	{
		std::lock_guard lock(state->mutex);
		state->reparse = [stream, read]() {
			if (!read)
			{
				return;
			}
			stream->ScheduleCallback([read]() { read(std::vector<uint8_t>{}); }, true);
		};
	}

	stream->SetReadCallback(read);
	stream->SetCloseCallback([connection]() { connection->OnClose(); });
}
}
