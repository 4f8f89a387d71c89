#pragma once

// Announcing the server on the local network by DNS service discovery, as
// "<computer name>._kez._udp.local" with the primary port.

#include <cstdint>

namespace ky::platform
{
void RegisterLocalDiscovery(uint16_t port);
}
