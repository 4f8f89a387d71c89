#include "log.h"

#include "client.h"
#include "conf.h"

#include "Error.h"
#include "Tracing.h"

namespace
{
struct LevelRow
{
	VoiceLogLevel level;
	int32_t lowestLogLevel; // written when mumble_logLevel is at least this
	const char* prefix;
};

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
}

std::optional<std::string> FormatVoiceLogLine(int32_t logLevel, VoiceLogLevel level, const VoiceClient* client,
                                              std::string_view message)
{
	const auto& row = RowOf(level);
	if (logLevel < row.lowestLogLevel)
	{
		return std::nullopt;
	}
	std::string line = row.prefix;
	line += message;
	if (client)
	{
		line += fmt::sprintf(" - [%d] %s@%s:%d", client->session, client->username.value_or(""),
		                     client->tcpAddress.ToString(), client->tcpAddress.GetPort());
	}
	if (line.size() > kVoiceLogLineLength)
	{
		line.resize(kVoiceLogLineLength);
	}
	return line;
}

void VoiceLogV(VoiceLogLevel level, const VoiceClient* client, const char* func, const char* file, unsigned line,
               std::string_view format, fmt::printf_args args)
{
	int32_t logLevel = CurrentLogLevel();
	if (logLevel < RowOf(level).lowestLogLevel)
	{
		return;
	}
	auto text = FormatVoiceLogLine(logLevel, level, client, fmt::vsprintf(format, args));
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
