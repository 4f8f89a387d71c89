#pragma once

// The monitor's exit path. A server that was started in a console of its own
// (its session and the terminal's session are this process) would take its
// window away on exit before anyone could read it, so the hook, an atexit
// handler, prints "Exited. Press any key to continue." and waits for one
// key. Started from a shell, it says and reads nothing.

namespace ky
{
// Installs the hook once; later calls do nothing.
void InstallExitHook();

// SIGINT and SIGTERM run the hook and end the process with 128 + the
// signal, without exit()'s static destructors. Runs on the loop thread that
// called it (svMain).
void WatchExitSignals(void* uvLoop);

// Whether the hook would print and wait.
bool ConsoleBelongsToThisProcess();
}
