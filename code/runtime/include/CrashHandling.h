#pragma once

// The runtime's crash hooks. The executable installs its crash handler with
// CoreSetExceptionOverride; the crash path raises every component's
// LifeCycleComponent::OnAbnormalTermination through
// CoreOnProcessAbnormalTermination.

#include "KyExport.h"

#include <csignal>
#include <cstdint>

#include <ucontext.h>

struct CrashInfo
{
	int signal;
	siginfo_t* info;       // empty for an uncaught exception
	ucontext_t* context;   // empty for an uncaught exception
};

using CrashCallback = void (*)(const CrashInfo& info);
using CrashLogHandler = intptr_t (*)(void* argument);

// Installs fatal-signal handlers (on an alternate stack) and a terminate
// handler that call the callback once; nested crashes do not re-enter it.
// Returns non-zero on success.
KY_EXPORT int CoreSetExceptionOverride(CrashCallback callback);

// Threads the server creates call this so their crashes run on a stack of
// their own too.
KY_EXPORT void CoreInstallAlternateSignalStack();

extern "C" KY_EXPORT void CoreOnProcessAbnormalTermination(void* context);

// A dump of the running process, taken by the crash handler's dump server
// while the process carries on. The executable installs the writer; without
// one CoreWriteLiveDump returns false.
using LiveDumpWriter = bool (*)();
KY_EXPORT void CoreSetLiveDumpWriter(LiveDumpWriter writer);
KY_EXPORT bool CoreWriteLiveDump();

KY_EXPORT void SetCrashLogHandler(CrashLogHandler handler);
KY_EXPORT intptr_t CoreCollectCrashLog(void* argument);
extern "C" KY_EXPORT void runtime_SetHardening(bool enable);
