#pragma once

#include "KyExport.h"

// What gives the terminal back its mode as the process ends, run by
// CoreFlushConsoleForExit: the process ends with _exit, so no atexit handler
// would run. Set by a console that changes the terminal's mode; run after
// the queued console text is written.
extern "C" KY_EXPORT void CoreSetConsoleReleaseForExit(void (*release)());
