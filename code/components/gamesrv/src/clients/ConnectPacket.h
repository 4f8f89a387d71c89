#pragma once

#include "core/GameServer.h"
#include "KyExport.h"
#include "core/NetBackend.h"
#include "NetBuffer.h"

#include <string_view>

namespace ky
{
// svNetwork: the connect packet of a peer that has no client yet, the
// buffer past its type.
KY_EXPORT void HandleConnectPacket(GameServer* server, NetPeerBase& peer, net::Buffer& buffer);

// The reply's fourth value.
KY_EXPORT int SlotValueFor(const Client& client, std::string_view gameName);
}
