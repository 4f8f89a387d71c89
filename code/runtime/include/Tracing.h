#pragma once

// Plain traces reach the console through CoreTrace; structured traces are
// JSON records written by their own thread to file descriptor 3 when a
// supervising process opened it.

#include "KyExport.h"

#include <nlohmann/json.hpp>

#include <cstdint>

extern "C" KY_EXPORT void CoreTrace(const char* channel, const char* func, const char* file, unsigned line,
                                    const char* text);

// True while CoreTrace prints on this thread, so listeners can skip traces.
KY_EXPORT bool CoreIsInTrace();

// Forwards its four words to the main program's own AsyncTrace when the
// program exports one, returning its result; returns 0 otherwise.
extern "C" KY_EXPORT uintptr_t AsyncTrace(uintptr_t first, uintptr_t second, uintptr_t third, uintptr_t fourth);

// For exit paths that end with _exit: waits, for a bounded time, until the
// records traced so far are written.
extern "C" KY_EXPORT void CoreFlushStructuredTraceForExit();

KY_EXPORT bool StructuredTraceEnabled();
KY_EXPORT void StructuredTraceReal(const char* channel, const char* func, const char* file, int line,
                                   const nlohmann::json& data);

#define StructuredTrace(...)                                                                              \
	do                                                                                                    \
	{                                                                                                     \
		if (StructuredTraceEnabled())                                                                     \
		{                                                                                                 \
			StructuredTraceReal(QuovanLibraryChannel(), __func__, ErrorSourceName(__FILE__), __LINE__,   \
			                    nlohmann::json::object(__VA_ARGS__));                                     \
		}                                                                                                 \
	} while (false)
