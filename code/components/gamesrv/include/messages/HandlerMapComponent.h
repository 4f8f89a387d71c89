#pragma once

// ky::HandlerMapComponent: the game channel's table of message handlers by
// message type, each with the thread it runs on. Components add entries
// while the server starts, before packets flow; the first entry of a type
// stays. Game-channel messages start with a little-endian u32 type: 1 is
// the connect packet, every other type the one-at-a-time hash of the
// message name as written (HashName, NameCase::AsWritten).
//
// Threads: filled during start-up, then read without a lock by svNetwork.

#include "clients/Client.h"
#include "KyExport.h"
#include "NetBuffer.h"
#include "Registry.h"
#include "fwRefCountable.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ky
{
class GameServer;

enum class ThreadIdx : int
{
	Main = 0,
	// svNetwork, at once.
	Receiving = 1,
	Sync = 2,
};

class KY_EXPORT HandlerMapComponent : public fwRefCountable
{
public:
	using Handler = std::function<void(const ClientRef& client, net::Buffer& buffer)>;

	HandlerMapComponent();

	void Add(uint32_t type, ThreadIdx thread, Handler&& handler);

	// Null when the type has no entry.
	const std::pair<ThreadIdx, Handler>* Find(uint32_t type) const;

	// Every type that has an entry, in no order.
	std::vector<uint32_t> Types() const;

private:
	std::unordered_map<uint32_t, std::pair<ThreadIdx, Handler>> m_handlers;
};

// svNetwork: hands a client's message to the core's own handling or to the
// table's entry on its thread. `buffer` is positioned after the type.
KY_EXPORT void RouteMessage(GameServer* server, HandlerMapComponent& handlers, uint32_t type, const ClientRef& client,
                            net::Buffer& buffer);

// svNetwork: the game server's entry for every packet the backend receives.
KY_EXPORT void ReceivePeerPacket(GameServer* server, NetPeerBase& peer, const uint8_t* data, size_t length);

// Gives a new game server its handler table and the backend's view of the
// clients and the routing, and, once it attaches, `endpoint_add_udp` and the
// shutdown announcement. The instance's creation hook does this for every
// server it makes.
KY_EXPORT void ConnectUdpEndpoints(GameServer* server);
}
DECLARE_INSTANCE_TYPE(ky::HandlerMapComponent)
