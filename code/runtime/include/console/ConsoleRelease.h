#pragma once

#include "KyExport.h"

// What gives the terminal back its mode as the process ends, run by
// CoreFlushConsoleForExit: the process ends with _exit, so no atexit handler
// would run. Set by a console that changes the terminal's mode; run after
// the queued console text is written. The crash path runs it from a signal
// handler, so it must be async-signal-safe.
extern "C" KY_EXPORT void CoreSetConsoleReleaseForExit(void (*release)());

// Runs that release alone, without waiting for queued text; async-signal-
// safe, so a crash's last step before the process ends.
extern "C" KY_EXPORT void CoreReleaseConsole();
