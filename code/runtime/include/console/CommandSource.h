#pragma once

// Where the command now running on this thread came from: a configuration
// file and its line, when the command was read from one. Mistakes in a
// configuration are reported through ConfigurationWarning, which names that
// place, so an operator can find the line to mend.
//
// The server reads its configuration twice (a first pass for the settings,
// then the full pass); the first pass mutes these warnings, so each mistake
// is reported once, by the pass that runs the command for real.

#include "KyExport.h"
#include "console/Console.h"

#include <string>

namespace console
{
struct CommandSource
{
	std::string file;
	int line = 0;
};

// Null when the running command was not read from a file.
KY_EXPORT const CommandSource* GetCurrentCommandSource();

// "FILE:LINE: " for a command read from a file, else empty.
KY_EXPORT std::string DescribeCurrentCommandSource();

// Sets this thread's current source for the scope's lifetime (nested
// scopes restore the outer one).
class KY_EXPORT ScopedCommandSource
{
public:
	explicit ScopedCommandSource(const CommandSource* source);
	~ScopedCommandSource();

	ScopedCommandSource(const ScopedCommandSource&) = delete;
	ScopedCommandSource& operator=(const ScopedCommandSource&) = delete;

private:
	const CommandSource* m_previous;
};

// While one lives on a thread, configuration warnings on that thread are
// not printed.
class KY_EXPORT ScopedConfigurationWarningsMuted
{
public:
	ScopedConfigurationWarningsMuted();
	~ScopedConfigurationWarningsMuted();

	ScopedConfigurationWarningsMuted(const ScopedConfigurationWarningsMuted&) = delete;
	ScopedConfigurationWarningsMuted& operator=(const ScopedConfigurationWarningsMuted&) = delete;
};

KY_EXPORT bool ConfigurationWarningsMuted();

using Printer = void (*)(std::string_view channel, std::string_view format, fmt::printf_args args);

// A report about a configuration mistake, prefixed with the current source,
// through the printer; nothing while the reports are muted.
KY_EXPORT void PrintConfigurationReport(Printer print, std::string_view channel, std::string_view format,
                                        fmt::printf_args args);

// A warning about a configuration mistake.
template<typename... Args>
void ConfigurationWarning(std::string_view channel, std::string_view format, const Args&... args)
{
	PrintConfigurationReport(&PrintWarningv, channel, format, fmt::make_printf_args(args...));
}

// The same as an error, for mistakes that leave a feature out altogether.
template<typename... Args>
void ConfigurationError(std::string_view channel, std::string_view format, const Args&... args)
{
	PrintConfigurationReport(&PrintErrorv, channel, format, fmt::make_printf_args(args...));
}

// The same as plain text, for what the console has always said plainly:
// an unknown command, a file that is not there.
template<typename... Args>
void ConfigurationNotice(std::string_view channel, std::string_view format, const Args&... args)
{
	PrintConfigurationReport(&Printfv, channel, format, fmt::make_printf_args(args...));
}
}
