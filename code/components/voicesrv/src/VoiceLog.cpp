/*
 * Turns a level, an optional subject and a printf-style message into one trace line, or drops it
 * when the process-wide level is too low. VoiceLogV filters first and formats second,
 * FormatVoiceLogLine adds prefix and suffix and cuts the length, and VoiceFatalV reports an error
 * whatever the level.
 */
#include "VoiceLog.h"

#include "Error.h"
#include "Tracing.h"

#include <atomic>

namespace ky
{
namespace
{
struct LevelRow
{
	VoiceLogLevel level;
	int32_t lowestLogLevel; // written when mumble_logLevel is at least this
	const char* prefix;
};

// At level 2 a Warn, Info or Plain line passes and a Debug line is held back; at -1 nothing
// passes.
constexpr LevelRow kLevels[] = {
	{VoiceLogLevel::Plain, 2, ""},
	{VoiceLogLevel::Debug, 3, "DEBUG: "},
	{VoiceLogLevel::Info, 2, "INFO: "},
	{VoiceLogLevel::Warn, 1, "WARN: "},
};

const LevelRow& RowOf(VoiceLogLevel level)
{
	for (const auto& row : kLevels)
	{
		if (row.level == level)
		{
			return row;
		}
	}
	return kLevels[0];
}

std::atomic<int32_t>& LevelOfProcess()
{
	static std::atomic<int32_t> level{-1};
	return level;
}
}

int32_t CurrentVoiceLogLevel()
{
	// Relaxed order is enough: the level guards no other data.
	return LevelOfProcess().load(std::memory_order_relaxed);
}

void SetCurrentVoiceLogLevel(int32_t level)
{
	LevelOfProcess().store(level, std::memory_order_relaxed);
}

std::optional<std::string> FormatVoiceLogLine(int32_t logLevel, VoiceLogLevel level, const VoiceLogSubject* subject,
                                              std::string_view message)
{
	const auto& row = RowOf(level);
	if (logLevel < row.lowestLogLevel)
	{
		return std::nullopt;
	}
	std::string line = row.prefix;
	line += message;
	if (subject)
	{
		line += fmt::sprintf(" - [%d] %s@%s:%d", subject->session, subject->name, subject->address->ToString(),
		                     subject->address->GetPort());
	}
	// The cut comes last, so an overlong line loses the end of its suffix first.
	if (line.size() > kVoiceLogLineLength)
	{
		line.resize(kVoiceLogLineLength);
	}
	return line;
}

void VoiceLogV(VoiceLogLevel level, const VoiceLogSubject* subject, const char* func, const char* file, unsigned line,
               std::string_view format, fmt::printf_args args)
{
	// Read once, so this check and the one in FormatVoiceLogLine agree; a dropped line skips
	// fmt::vsprintf.
	int32_t logLevel = CurrentVoiceLogLevel();
	if (logLevel < RowOf(level).lowestLogLevel)
	{
		return;
	}
	auto text = FormatVoiceLogLine(logLevel, level, subject, fmt::vsprintf(format, args));
	if (text)
	{
		*text += '\n';
		CoreTrace("voicesrv", func, ErrorSourceName(file), line, text->c_str());
	}
}

void VoiceFatalV(const char* file, int line, std::string_view format, fmt::printf_args args)
{
	std::string message = fmt::vsprintf(format, args);
	if (message.size() > kVoiceLogLineLength)
	{
		message.resize(kVoiceLogLineLength);
	}
	ReportErrorAt(ErrorSourceName(file), line, HashFnv1a("%s"), "%s", message);
}
}
