#pragma once

// Writes a minidump of a stopped process: system information, the thread
// list with each thread's registers and stack, the module list from
// /proc/<pid>/maps, the exception stream of the crashing thread (with the
// registers of the interrupted code) and, for a full dump, every readable
// memory range.

#include "CrashProtocol.h"

#include <csignal>
#include <cstdint>
#include <expected>
#include <string>

namespace crash
{
struct DumpTarget
{
	pid_t pid;
	pid_t crashingThread;
	siginfo_t signal;
	// When present, the crashing thread's registers and stack are taken from
	// here rather than from where the thread waits for the dump.
	InterruptedContext interrupted;
};

struct WrittenDump
{
	// A full dump left memory out to stay within its budget.
	bool cut = false;
};

// Attaches to every thread with PTRACE_SEIZE for the duration of the write
// and detaches again before returning. A full dump takes at most `budget`
// bytes of the disk (its holes take none): the memory past that is left out.
std::expected<WrittenDump, std::string> WriteMinidump(const DumpTarget& target, const std::string& path,
                                                      bool fullMemory, uint64_t budget = UINT64_MAX);
}
