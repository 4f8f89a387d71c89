#pragma once

// The tandem log: a text file below the server's root folder, named by the
// `tandem_logFile` setting, written by one writer thread from a queue so
// that any thread may log; what was logged before a requested stop is in
// the file. With the setting empty, logging costs one relaxed load and
// formats nothing.

#include <fmt/printf.h>

#include <atomic>
#include <string>
#include <string_view>

namespace ky
{
// The folder the file name is taken below (the instance's root folder).
void SetTandemLogRoot(const std::string& root);
// Follows the setting; the writer opens the new file after what was logged
// before. Naming the open file again keeps it.
void SetTandemLogFile(const std::string& name);

// Writes and flushes what was logged so far and stops the writer thread;
// what is logged after this is written by its logger. Run as the server is
// asked to stop: it ends with _exit, which runs no exit hook.
void StopTandemLogWriter();

extern std::atomic<bool> g_tandemLogOn;

inline bool IsTandemLogOn()
{
	return g_tandemLogOn.load(std::memory_order_relaxed);
}

void TraceTandemv(std::string_view format, fmt::printf_args args);

// A format text that holds a newline is preceded by "[% 10d] " with the
// millisecond clock.
template<typename... Args>
void TraceTandem(std::string_view format, const Args&... args)
{
	if (IsTandemLogOn())
	{
		TraceTandemv(format, fmt::make_printf_args(args...));
	}
}
}
