#pragma once

// Starting Node.js in this process, for the JavaScript runtime and for the
// alternate mode in which the whole process runs as plain Node.js.
//
// InitializeProcess does the per-process set-up once: Node's own (without
// its platform and without V8, which come from here), a platform of our own,
// V8's ICU data location from KEZ_ICU_PATH, then V8. Debian's libnode uses
// the system's ICU, so the location V8 is given changes nothing there; it is
// passed on all the same.
//
// LoadEnvironment runs the library's prelude in a fresh environment and then
// the caller's main script. The prelude defines the read-only
// process.isOstraAltMode, wraps the child-process bindings when
// NODE_KEZ_IS_MONITOR_MODE reads exactly "1" in that environment, and, when
// the environment is not in alternate mode, removes the browser-style
// globals (console, the timers, setImmediate/clearImmediate and performance;
// queueMicrotask stays) so that the embedder installs its own.
//
// Threads: everything here runs on the thread that owns the environment.

#include "NodeLibraryExport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace node
{
class Environment;
class MultiIsolatePlatform;
class InitializationResult;

// The four-argument start: runs argv as Node.js would, with the given exec
// arguments first in process.execArgv, Node's parsed options after them and
// "--start-node" (taken out of argv before Node parses it) last. Returns
// the process exit code.
QUOVAN_NODE_EXPORT int Start(int argc, char** argv, int execArgc, char** execArgv);

namespace embedder
{
struct ProcessState
{
	std::unique_ptr<InitializationResult> initialization;
	std::unique_ptr<MultiIsolatePlatform> platform;
};

// args as Node.js takes them (the program first); flags are Node's
// ProcessInitializationFlags added to the ones this always sets.
QUOVAN_NODE_EXPORT ProcessState InitializeProcess(const std::vector<std::string>& args, uint64_t extraFlags);

// Runs the prelude and then mainSource, compiled as a function of
// (process, require). False when either threw or could not be compiled.
QUOVAN_NODE_EXPORT bool LoadEnvironment(Environment* environment, bool altMode, const std::string& mainSource);
}
}
