#pragma once

// The print system: every text goes out on a channel, through the filter
// event, the operator's channel filters and every print listener. The
// console listener hands text to the console thread, which adds the coloured
// channel column.

#include "KyExport.h"
#include "fwEvent.h"

#include <fmt/printf.h>

#include <functional>
#include <string>
#include <string_view>

namespace console
{
KY_EXPORT void Printfv(std::string_view channel, std::string_view format, fmt::printf_args args);
KY_EXPORT void DPrintfv(std::string_view channel, std::string_view format, fmt::printf_args args);
KY_EXPORT void PrintWarningv(std::string_view channel, std::string_view format, fmt::printf_args args);
KY_EXPORT void PrintErrorv(std::string_view channel, std::string_view format, fmt::printf_args args);

template<typename... Args>
void Printf(std::string_view channel, std::string_view format, const Args&... args)
{
	Printfv(channel, format, fmt::make_printf_args(args...));
}

template<typename... Args>
void DPrintf(std::string_view channel, std::string_view format, const Args&... args)
{
	DPrintfv(channel, format, fmt::make_printf_args(args...));
}

template<typename... Args>
void PrintWarning(std::string_view channel, std::string_view format, const Args&... args)
{
	PrintWarningv(channel, format, fmt::make_printf_args(args...));
}

template<typename... Args>
void PrintError(std::string_view channel, std::string_view format, const Args&... args)
{
	PrintErrorv(channel, format, fmt::make_printf_args(args...));
}

// Channel-filter actions (bit values).
enum PrintFilterAction : int
{
	kFilterNone = 0,
	kFilterNoPrint = 1,
	kFilterDevOnly = 2,
	kFilterDrop = 4,
};

using PrintListener = std::function<void(std::string_view channel, const char* text)>;
// A handler may rename the channel; the new name is used from then on.
using PrintFilterEvent = fwEvent<std::string&, const char*>;
using PrintFunction = std::function<void(std::string_view text)>;

KY_EXPORT void AddChannelFilter(const std::string& pattern, int action);
KY_EXPORT void RemoveChannelFilter(const std::string& pattern, int action);
KY_EXPORT void ForEachChannelFilter(const std::function<void(const std::string& pattern, int action)>& visit);

// True while the console queue holds text or the console thread is writing.
KY_EXPORT bool HasPendingConsoleOutput();

// The developer level behind `developer`.
KY_EXPORT int GetDeveloperLevel();
KY_EXPORT void SetDeveloperLevel(int level);

// Appends every console line from now on, without colours, to the file (made
// when missing; a file moved or removed by log rotation is made again at the
// path); the empty path stops. On failure the text says why, and the file
// written before, if any, stays in use.
KY_EXPORT std::string SetConsoleLogFile(const std::string& path);
}

extern "C++" KY_EXPORT void CoreAddPrintListener(console::PrintListener listener);
extern "C++" KY_EXPORT console::PrintFilterEvent* CoreGetPrintFilterEvent();
extern "C++" KY_EXPORT void CoreSetPrintFunction(console::PrintFunction writer);

// Waits a bounded time for queued console text to be written, then gives the
// terminal back (console/ConsoleRelease.h); used before the process ends.
extern "C" KY_EXPORT void CoreFlushConsoleForExit();
