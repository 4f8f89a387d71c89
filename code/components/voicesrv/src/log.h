#pragma once

// The voice server's log lines, on the channel "voicesrv", gated by
// mumble_logLevel: above 0 warnings, above 1 info, above 2 debug. A line is
// at most 253 characters, the client suffix included.

#include <fmt/printf.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct VoiceClient;

enum class VoiceLogLevel
{
	Plain, // logthis: no prefix, written with info
	Debug,
	Info,
	Warn,
};

constexpr size_t kVoiceLogLineLength = 253;

// The line as written at the given mumble_logLevel, or nothing when that
// level keeps it back.
std::optional<std::string> FormatVoiceLogLine(int32_t logLevel, VoiceLogLevel level, const VoiceClient* client,
                                              std::string_view message);

void VoiceLogV(VoiceLogLevel level, const VoiceClient* client, const char* func, const char* file, unsigned line,
               std::string_view format, fmt::printf_args args);

template<typename... Args>
void VoiceLog(VoiceLogLevel level, const VoiceClient* client, const char* func, const char* file, unsigned line,
              std::string_view format, const Args&... args)
{
	VoiceLogV(level, client, func, file, line, format, fmt::make_printf_args(args...));
}

[[noreturn]] void VoiceFatalV(const char* file, int line, std::string_view format, fmt::printf_args args);

template<typename... Args>
[[noreturn]] void VoiceFatal(const char* file, int line, std::string_view format, const Args&... args)
{
	VoiceFatalV(file, line, format, fmt::make_printf_args(args...));
}

#define VOICE_LOG(level, client, ...) VoiceLog(level, client, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define Log_debug(...) VOICE_LOG(VoiceLogLevel::Debug, nullptr, __VA_ARGS__)
#define Log_info(...) VOICE_LOG(VoiceLogLevel::Info, nullptr, __VA_ARGS__)
#define Log_warn(...) VOICE_LOG(VoiceLogLevel::Warn, nullptr, __VA_ARGS__)
#define Log_info_client(client, ...) VOICE_LOG(VoiceLogLevel::Info, client, __VA_ARGS__)
#define logthis(...) VOICE_LOG(VoiceLogLevel::Plain, nullptr, __VA_ARGS__)
#define Log_fatal(...) VoiceFatal(__FILE__, __LINE__, __VA_ARGS__)
