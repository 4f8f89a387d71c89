/*
 * Keeps, for each thread, where the running command came from and how deeply configuration reports
 * are muted. Scoped objects change these and undo the change on destruction, so nested scopes must
 * end in reverse order. PrintConfigurationReport prints nothing while muted and otherwise puts the
 * file and line first.
 */
#include "console/CommandSource.h"

#include <fmt/format.h>
#include <fmt/printf.h>

namespace console
{
namespace
{
thread_local const CommandSource* g_currentSource = nullptr;
thread_local int g_mutedDepth = 0;
}

const CommandSource* GetCurrentCommandSource()
{
	return g_currentSource;
}

std::string DescribeCurrentCommandSource()
{
	if (!g_currentSource || g_currentSource->file.empty())
	{
		return {};
	}
	return fmt::format("{}:{}: ", g_currentSource->file, g_currentSource->line);
}

ScopedCommandSource::ScopedCommandSource(const CommandSource* source) : m_previous(g_currentSource)
{
	// Only the pointer is kept, so the source must outlive this object.
	g_currentSource = source;
}

ScopedCommandSource::~ScopedCommandSource()
{
	g_currentSource = m_previous;
}

ScopedConfigurationWarningsMuted::ScopedConfigurationWarningsMuted()
{
	++g_mutedDepth;
}

ScopedConfigurationWarningsMuted::~ScopedConfigurationWarningsMuted()
{
	--g_mutedDepth;
}

bool ConfigurationWarningsMuted()
{
	return g_mutedDepth > 0;
}

void PrintConfigurationReport(Printer print, std::string_view channel, std::string_view format,
                              fmt::printf_args args)
{
	if (ConfigurationWarningsMuted())
	{
		return;
	}
	std::string report = DescribeCurrentCommandSource() + fmt::vsprintf(format, args);
	// Passed as an argument to "%s", so a percent sign in the finished report is not read as a
	// format.
	print(channel, "%s", fmt::make_printf_args(report));
}
}
