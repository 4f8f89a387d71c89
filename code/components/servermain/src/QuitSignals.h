#pragma once

// SIGINT and SIGHUP quit the server with a reason naming the signal. The
// watchers live on the svMain loop for the rest of the process.

namespace console
{
class Context;
}

namespace ky
{
// Call on svMain. The first call in the process starts the watchers; they
// run `quit` in the given context.
void StartQuitSignalWatchers(console::Context* context);
}
