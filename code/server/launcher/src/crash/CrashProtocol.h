#pragma once

// What a crashed server and its dump server say to each other over the
// dump socket (DumpSocket.h; seqpacket keeps each message whole).
//
// client -> server  CrashRequest   on a fatal signal, from the crashing thread
// server -> client  kRunHook       the dump is written: run the abnormal-termination hook
// client -> server  kHookDone      the hook returned
// server -> client  kTerminate     end the process now
//
// client -> server  CrashRequest   with kLiveDumpMagic: dump the running process
// server -> client  kLiveDumpDone  the live dump is written (or failed); carry on
//
// client -> server  DumpPolicy     where this client's dumps go and how many
//                                  are kept; sent on registering and whenever
//                                  the settings change, never answered

#include <csignal>
#include <cstdint>

#include <ucontext.h>

namespace crash
{
inline constexpr uint32_t kRequestMagic = 0x51444D50; // "PMDQ"
inline constexpr uint32_t kLiveDumpMagic = 0x5144564C; // "LVDQ"
inline constexpr uint32_t kPolicyMagic = 0x51444F50; // "PODQ"

// Filled in by an assertion failure before it aborts; type 0 means none.
struct AssertionRecord
{
	char16_t expression[128];
	char16_t function[128];
	char16_t file[128];
	uint32_t line;
	uint32_t type;
};
static_assert(sizeof(AssertionRecord) == 776);

// The crashing thread as the fatal signal interrupted it. The handler runs
// on the thread's alternate stack, so the registers the dump server could
// read itself would show the handler, not the crash.
struct InterruptedContext
{
	uint32_t present; // 0 for an uncaught exception, which is dumped where it stands
	uint32_t reserved;
	uint64_t faultAddress;
	uint64_t registers[NGREG];    // the signal frame's general registers (REG_* order)
	uint8_t floatingPoint[512];   // the signal frame's FXSAVE area
};
static_assert(sizeof(gregset_t) == sizeof(uint64_t) * NGREG);

struct CrashRequest
{
	uint32_t magic;
	int32_t threadId;
	siginfo_t signal;
	AssertionRecord assertion;
	InterruptedContext context;
};

struct DumpPolicy
{
	uint32_t magic;
	// Full-memory dumps kept; 0 writes none.
	uint32_t maxFullDumps;
	// What every dump in the folder may take on the disk together.
	uint64_t maxTotalBytes;
	// Absolute, NUL-terminated.
	char folder[4096];
};

enum Reply : uint8_t
{
	kRunHook = 'H',
	kHookDone = 'h',
	kTerminate = 'T',
	kLiveDumpDone = 'L',
};

// Linux cannot carry the exit code -2; the crashed process ends with 254.
inline constexpr int kCrashedExitCode = 254;
}
