#pragma once

// Plain traces reach the console through CoreTrace; structured traces are
// JSON records written by their own thread to file descriptor 3 when a
// supervising process opened it.

#include "KyExport.h"

#include <nlohmann/json.hpp>

extern "C" KY_EXPORT void CoreTrace(const char* channel, const char* func, const char* file, unsigned line,
                                    const char* text);

// True while CoreTrace prints on this thread, so listeners can skip traces.
KY_EXPORT bool CoreIsInTrace();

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
