#pragma once

// SIGINT, SIGHUP and SIGTERM quit the server with a reason naming the signal. The
// watchers live on svMain for the rest of the process.

#include "ServerInstanceBase.h"

struct uv_loop_s;

namespace ky
{
// svMain. The first call in the process starts the watchers; they run
// `quit` in the instance's console context as system.console.
void StartQuitSignalWatchers(ServerInstanceBase* instance, uv_loop_s* loop);
}
