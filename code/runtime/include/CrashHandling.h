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

// Where the crash-dump server keeps this process's dumps and how many it
// keeps (the executable's crash/DumpFolder.h): the main mode's settings give
// them, the executable passes them to its dump server. Until they are given,
// dumps go to "crashes" in the folder the process started in, within the
// defaults below.
inline constexpr uint32_t kDefaultMaxFullDumps = 2;
inline constexpr uint64_t kDefaultMaxDumpMegabytes = 4096;
using DumpPolicySink = void (*)(const char* folder, uint32_t maxFullDumps, uint64_t maxTotalBytes);
KY_EXPORT void CoreSetDumpPolicySink(DumpPolicySink sink);
// The folder is absolute; without a sink this does nothing.
KY_EXPORT void CoreSetDumpPolicy(const char* folder, uint32_t maxFullDumps, uint64_t maxTotalBytes);
