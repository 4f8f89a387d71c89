#pragma once

// Clients changing state bags: msgStateBag carries the bit-packed update the
// state bag component reads itself, msgStateBagV2 a length-prefixed (id,
// key, value) triple. Each form has its own per-client limits on updates
// and bytes; a client over the flood limit or the size limit is dropped,
// with a warning naming the setting to raise.

#include "clients/Client.h"
#include "NetBuffer.h"
#include "ServerInstanceBase.h"

namespace ky
{
struct StateBagPacketHandler
{
	// svNetwork: moves the packet to svSync.
	static void Handle(ServerInstanceBase* instance, const ClientRef& client, net::Buffer& buffer);
	// svSync (or wherever no game server runs): the limits, then the update.
	static void HandleStateBagMessage(ServerInstanceBase* instance, const ClientRef& client, const net::Buffer& buffer);
};

struct StateBagPacketHandlerV2
{
	static void Handle(ServerInstanceBase* instance, const ClientRef& client, net::Buffer& buffer);
	static void HandleStateBagMessage(ServerInstanceBase* instance, const ClientRef& client, const net::Buffer& buffer);
};
}
