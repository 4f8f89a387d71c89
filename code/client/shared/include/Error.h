#pragma once

// The per-library half of the fatal-error reporter. Every unrecoverable
// condition ends here: the message is traced, written to standard error as
// "Fatal Error: %s" (with a line break added when the message has none)
// and the process ends with exit code 1. The runtime's
// GetErrorData makes a second report anywhere a recursive one.

#include "Hashing.h"

#include <fmt/printf.h>

#include <cstdint>
#include <string>

[[noreturn]] void GlobalErrorHandler(int kind, const std::string& message);

struct ErrorLocation
{
	const char* file;
	int line;
	uint32_t hash;
};

[[noreturn]] void ReportErrorAtLocation(const ErrorLocation& location, const std::string& message);

template<typename... Args>
[[noreturn]] void ReportErrorAt(const char* file, int line, uint32_t hash, const char* format, const Args&... args)
{
	ReportErrorAtLocation({file, line, hash}, fmt::sprintf(format, args...));
}

// Source file name without folders or extension, as fatal reports name it.
constexpr const char* ErrorSourceName(const char* path)
{
	const char* base = path;
	for (const char* p = path; *p; ++p)
	{
		if (*p == '/')
		{
			base = p + 1;
		}
	}
	return base;
}

#define FatalError(format, ...) \
	ReportErrorAt(ErrorSourceName(__FILE__), __LINE__, HashFnv1a(format), format __VA_OPT__(,) __VA_ARGS__)

#define FatalErrorAt(source, line, format, ...) \
	ReportErrorAt(source, line, HashFnv1a(format), format __VA_OPT__(,) __VA_ARGS__)

[[noreturn]] void ReportAssertionFailure(const char* expression, const char* file, unsigned line);

// Every assertion of every deliverable is fatal, in release builds too.
#define KY_ASSERT(expression) \
	((expression) ? static_cast<void>(0) : ReportAssertionFailure(#expression, __FILE__, __LINE__))
