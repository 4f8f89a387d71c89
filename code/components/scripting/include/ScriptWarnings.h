#pragma once

// Warnings for a script's author, raised by server code that sees a script
// misuse something (a bad argument to a native, an unknown entity). Inside a
// runtime that shows its own warnings, the warning goes there; otherwise it
// is printed on "script:<resource>:warning:<channel>".

#include "KyExport.h"

#include <fmt/printf.h>

#include <string_view>

namespace ky::scripting
{
// A format that the formatting library rejects drops the warning.
KY_EXPORT void Warningfv(std::string_view channel, std::string_view format, fmt::printf_args arguments);

template<typename... Args>
void Warningf(std::string_view channel, std::string_view format, const Args&... arguments)
{
	Warningfv(channel, format, fmt::make_printf_args(arguments...));
}

// As Warningf, but at most once per resource and key: for a misuse that a
// script may repeat on every tick (a native asked about a player who left).
// The key is usually the native's name.
KY_EXPORT void WarningOncefv(std::string_view key, std::string_view channel, std::string_view format,
                             fmt::printf_args arguments);

template<typename... Args>
void WarningOncef(std::string_view key, std::string_view channel, std::string_view format, const Args&... arguments)
{
	WarningOncefv(key, channel, format, fmt::make_printf_args(arguments...));
}
}
