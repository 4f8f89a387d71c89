#pragma once

#include "clients/Client.h"
#include "KyExport.h"
#include "NetBuffer.h"

#include <cstdint>
#include <vector>

namespace ky
{
class GameServer;

// svNetwork: handles the message when it is one of the core's own; false
// otherwise. `buffer` is positioned after the type.
KY_EXPORT bool HandleCoreMessage(GameServer* server, uint32_t type, const ClientRef& client, net::Buffer& buffer);

// The types HandleCoreMessage handles.
KY_EXPORT std::vector<uint32_t> CoreMessageTypes();
}
