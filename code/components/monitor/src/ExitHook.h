#pragma once

// The monitor's exit path. A server that was started in a console of its own
// (its session and the terminal's session are this process) would take its
// window away on exit before anyone could read it, so the hook, an atexit
// handler, prints "Exited. Press any key to continue." and waits for one
// key. Started from a shell, it says and reads nothing.

#include <chrono>
#include <functional>

namespace ky
{
// Installs the hook once; later calls do nothing.
void InstallExitHook();

// SIGINT and SIGTERM. The first calls `onFirst` with it, which asks for
// what must stop before the monitor does (its game server) and calls
// ExitForSignal once it has; `grace` after the first the process ends
// whatever happened, and a second signal ends it at once. Runs on the loop
// thread that called it (svMain), as the handler does.
void WatchExitSignals(void* uvLoop, std::function<void(int signal)> onFirst, std::chrono::milliseconds grace);

// Runs the hook and ends the process with 128 + the signal, without exit()'s
// static destructors.
[[noreturn]] void ExitForSignal(int signal);

// Whether the hook would print and wait.
bool ConsoleBelongsToThisProcess();
}
