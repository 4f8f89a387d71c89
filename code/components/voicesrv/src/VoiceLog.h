#pragma once

// The voice server's log lines, on the channel "voicesrv", gated by
// mumble_logLevel: above 0 warnings, above 1 info, above 2 debug. A line is
// at most 253 characters, the client suffix included.
//
// The level is the process's, like the console the lines go to: the voice
// settings that made mumble_logLevel write it whenever it changes (on the
// thread that sets it), and every voice thread reads it.

#include "PeerAddress.h"

#include <fmt/printf.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ky
{
enum class VoiceLogLevel
{
	Plain, // no prefix, written with info
	Debug,
	Info,
	Warn,
};

// Whom a line is about: its suffix " - [session] name@address:port".
struct VoiceLogSubject
{
	int32_t session = 0;
	std::string_view name;
	const net::PeerAddress* address = nullptr;
};

constexpr size_t kVoiceLogLineLength = 253;

// The current mumble_logLevel; -1 while no settings hold one.
int32_t CurrentVoiceLogLevel();
void SetCurrentVoiceLogLevel(int32_t level);

// The line as written at the given mumble_logLevel, or nothing when that
// level keeps it back.
std::optional<std::string> FormatVoiceLogLine(int32_t logLevel, VoiceLogLevel level, const VoiceLogSubject* subject,
                                              std::string_view message);

void VoiceLogV(VoiceLogLevel level, const VoiceLogSubject* subject, const char* func, const char* file, unsigned line,
               std::string_view format, fmt::printf_args args);

template<typename... Args>
void VoiceLog(VoiceLogLevel level, const VoiceLogSubject* subject, const char* func, const char* file, unsigned line,
              std::string_view format, const Args&... args)
{
	VoiceLogV(level, subject, func, file, line, format, fmt::make_printf_args(args...));
}

[[noreturn]] void VoiceFatalV(const char* file, int line, std::string_view format, fmt::printf_args args);

template<typename... Args>
[[noreturn]] void VoiceFatal(const char* file, int line, std::string_view format, const Args&... args)
{
	VoiceFatalV(file, line, format, fmt::make_printf_args(args...));
}
}

#define VOICE_LOG(level, subject, ...) ::ky::VoiceLog(level, subject, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define VOICE_LOG_DEBUG(...) VOICE_LOG(::ky::VoiceLogLevel::Debug, nullptr, __VA_ARGS__)
#define VOICE_LOG_INFO(...) VOICE_LOG(::ky::VoiceLogLevel::Info, nullptr, __VA_ARGS__)
#define VOICE_LOG_WARN(...) VOICE_LOG(::ky::VoiceLogLevel::Warn, nullptr, __VA_ARGS__)
#define VOICE_LOG_PLAIN(...) VOICE_LOG(::ky::VoiceLogLevel::Plain, nullptr, __VA_ARGS__)
#define VOICE_FATAL(...) ::ky::VoiceFatal(__FILE__, __LINE__, __VA_ARGS__)
