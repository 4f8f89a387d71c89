#pragma once

// Utility code that every deliverable carries its own copy of.

#include "Error.h"
#include "Hashing.h"

#include <fmt/printf.h>

#include <string>
#include <string_view>

// The name this library prints and traces under ("Tessel" for the runtime,
// "Any" for the executable, the library name for a component).
const char* QuovanLibraryChannel();

// Formats into one of eight per-thread rotating slots of 32 KiB; the text
// stays valid for eight further calls on the thread. Longer results are
// fatal, so text from outside the server is formatted with fmt directly.
const char* vva(std::string_view format, fmt::printf_args args);

template<typename... Args>
const char* va(std::string_view format, const Args&... args)
{
	return vva(format, fmt::make_printf_args(args...));
}

std::u16string ToWide(std::string_view text);
std::string ToNarrow(std::u16string_view text);

// Names a thread (negative id: the calling thread). Linux keeps 15 bytes.
void SetThreadName(int threadId, std::string_view name);

// The running executable's folder, with a trailing '/'.
std::string GetExecutableDirectory();

void ForwardTraceV(const char* channel, const char* func, const char* file, unsigned line, std::string_view format,
                   fmt::printf_args args);

template<typename... Args>
void ForwardTrace(const char* channel, const char* func, const char* file, unsigned line, std::string_view format,
                  const Args&... args)
{
	ForwardTraceV(channel, func, file, line, format, fmt::make_printf_args(args...));
}

#define trace(format, ...) \
	ForwardTrace(QuovanLibraryChannel(), __func__, ErrorSourceName(__FILE__), __LINE__, format __VA_OPT__(,) __VA_ARGS__)
