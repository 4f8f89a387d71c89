#pragma once

#include "KyExport.h"

namespace ky
{
class GameServer;

// Once the server attaches: `endpoint_add_udp`, the UDP receive counters at
// /perf/ and the shutdown announcement when the process ends abnormally.
KY_EXPORT void ConnectUdpCommands(GameServer* server);
}
