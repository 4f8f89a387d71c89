#pragma once

// The trace profile's event list: fixed-size events in pages of 32 KiB,
// appended by the trace callbacks while the profile runs, paired by links
// at record time (a call's enter and leave, its chain of line events), and
// written at stop in the Trace Event Format.

#include "LmprofReportSink.h"
#include "LmprofTypes.h"

#include "lua.h"

namespace ky::lmprof
{
// Makes the list of a trace profile (its pages from L's allocator) and
// connects its callbacks; false when it cannot be allocated.
bool CreateEventList(lua_State* L, State* S);

// The clock value the event times are relative to: the profile's start.
void SetTraceStart(State* S, uint64_t time);

// A frame marker: explicit (begin_frame/end_frame, nothing with
// "draw_frame") or drawn by the hooks at a switch or pause ("draw_frame",
// at the snapshot's time). A full list drops it.
void MarkFrame(State* S, bool begin);
void DrawFrame(State* S, bool begin, uint64_t time);

// The trace report: normalises and compresses the events in place once.
void WriteTraceReport(lua_State* L, State* S, ReportSink& sink);

// The text of a callback's error code.
const char* ErrorName(int code);
}
