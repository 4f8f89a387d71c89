#pragma once

// Crash capture for the server process. The first call starts (or joins) the
// out-of-process dump server; a process started as that server runs it
// inside this call.

#include "CrashHandling.h"

namespace crash
{
// True when this process ran as the dump server (the program then exits 0).
bool SetupCrashCapture(int argc, char** argv);

// The filter for CoreSetExceptionOverride: asks the dump server for a dump
// and, when there is none, returns so the default handling goes on.
void CrashExceptionFilter(const CrashInfo& info);

// The writer for CoreSetLiveDumpWriter: asks the dump server for a dump of
// the running process and waits until it is written.
bool RequestLiveDump();

// The sink for CoreSetDumpPolicySink: tells the dump server where this
// process's dumps go and how many it keeps (CrashProtocol.h).
void SendDumpPolicy(const char* folder, uint32_t maxFullDumps, uint64_t maxTotalBytes);
}
