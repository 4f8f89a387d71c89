#pragma once

// The resource whose script runs the current native: the parent of the
// innermost runtime on the calling thread, or null outside any script. And
// the game server it runs in: the one whose instance holds the resource's
// manager, so that a native acts on its own script's server however many
// servers the process holds; null outside any script, and in the monitor
// mode, which has no game server.

#include "KyExport.h"

namespace ky
{
class GameServer;
class Resource;

KY_EXPORT Resource* CallingResource();
KY_EXPORT GameServer* CallingGameServer();
}
