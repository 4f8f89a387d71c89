#pragma once

// Node.js for the whole server process, started when the first JavaScript
// runtime is created: the monitor-mode variable first (when sv_kydkMode
// reads "1" or CastellanServerMode exists, NODE_KEZ_IS_MONITOR_MODE=1 goes
// into the process environment before any environment exists), then the
// scope handlers, then Node with its platform and V8, without Node's stdio
// and signal set-up, which belong to the server. Kept until the process
// ends.
//
// Threads: first called on the script thread; the platform's own worker
// threads belong to it.

#include <node.h>

namespace ky
{
class Resource;

// The resource whose runtime comes first tells whether the server runs in
// monitor mode: its manager's console holds the instance's settings. Null
// when Node.js could not start (the reason is on the console).
node::MultiIsolatePlatform* EnsureNodeProcess(Resource* firstResource);
}
