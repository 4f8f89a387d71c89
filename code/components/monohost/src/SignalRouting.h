#pragma once

// Mono takes the fatal signals for itself: a fault in managed code becomes
// a managed exception, but a fault anywhere else ends in Mono's own crash
// report and an abort, which would keep the server's crash handler from
// writing its dump. The router sends each fatal signal to Mono only when
// the fault lies in code that Mono compiled, and to the handler the
// process had before Mono started otherwise.

namespace ky::mono
{
// Before Mono starts: remembers the process's handlers.
void KeepProcessSignalHandlers();

// After Mono started: puts the router in front of Mono's handlers.
void RouteFatalSignals();
}
