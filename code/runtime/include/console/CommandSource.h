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

#include <optional>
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

// The text of a report about a configuration mistake, prefixed with the
// current source; nothing while the reports are muted.
template<typename... Args>
std::optional<std::string> ConfigurationReport(std::string_view format, const Args&... args)
{
	if (ConfigurationWarningsMuted())
	{
		return std::nullopt;
	}
	return DescribeCurrentCommandSource() + fmt::sprintf(format, args...);
}

// A warning about a configuration mistake.
template<typename... Args>
void ConfigurationWarning(std::string_view channel, std::string_view format, const Args&... args)
{
	if (auto report = ConfigurationReport(format, args...))
	{
		PrintWarning(channel, "%s", *report);
	}
}

// The same as an error, for mistakes that leave a feature out altogether.
template<typename... Args>
void ConfigurationError(std::string_view channel, std::string_view format, const Args&... args)
{
	if (auto report = ConfigurationReport(format, args...))
	{
		PrintError(channel, "%s", *report);
	}
}

// The same as plain text, for what the console has always said plainly:
// an unknown command, a file that is not there.
template<typename... Args>
void ConfigurationNotice(std::string_view channel, std::string_view format, const Args&... args)
{
	if (auto report = ConfigurationReport(format, args...))
	{
		Printf(channel, "%s", *report);
	}
}
}
