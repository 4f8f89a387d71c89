#pragma once

// Several protocols on one TCP port. A multiplexer keeps each new
// connection's first bytes and offers them, in creation order, to its
// children's pattern functions; the first child that answers Match receives
// the connection as a stream of its own whose first read replays those bytes.

#include "KyExport.h"
#include "PeerAddress.h"
#include "TcpServer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace net
{
enum class MultiplexPatternMatchResult : int32_t
{
	NoMatch = 0,
	Match = 1,
	NeedMoreData = 2,
};

// Receives every byte of the connection so far, from the first. Called on
// the connection's loop thread, possibly concurrently for different
// connections: cheap and free of side effects.
using MultiplexPatternFunction = std::function<MultiplexPatternMatchResult(const std::vector<uint8_t>&)>;

class MultiplexTcpChildServer;

class KY_EXPORT MultiplexTcpServer : public fwRefCountable
{
public:
	// Bytes held for one connection while no child has matched yet; when a
	// read leaves more than this undecided (every pattern asked, some still
	// answering NeedMoreData), the connection is closed. A read that a
	// pattern matches is handed over whatever its length.
	static constexpr size_t kMaxUndecidedBytes = 16 * 1024;

	MultiplexTcpServer();
	~MultiplexTcpServer() override;

	// Children are never removed; create them before connections can arrive
	// (the list is not locked). The caller sets the child's connection callback.
	fwRefContainer<TcpServer> CreateServer(const MultiplexPatternFunction& pattern);

	// Takes over the server's connection callback.
	void AttachToServer(const fwRefContainer<TcpServer>& server);

private:
	void OnConnection(const fwRefContainer<TcpServerStream>& stream);

	std::vector<fwRefContainer<MultiplexTcpChildServer>> m_children;
};

class KY_EXPORT MultiplexTcpBindServer : public MultiplexTcpServer
{
public:
	explicit MultiplexTcpBindServer(const fwRefContainer<TcpServerFactory>& factory);

	void Bind(const PeerAddress& address);

private:
	fwRefContainer<TcpServerFactory> m_factory;
	fwRefContainer<TcpServer> m_server;
};
}
