#pragma once

// What a stopped profile returns: the elapsed time of a time profile, the
// call-graph report of instrument, sample and memory profiles, or the trace
// of a trace profile; as a Lua table, or as text with "output_string" (a Lua
// chunk returning the table, or JSON for a trace).

#include "LmprofReportSink.h"
#include "LmprofTypes.h"

#include "lua.h"

namespace ky::lmprof
{
// Pushes the one stop result; returns its Lua type. `asText` is the
// "output_string" option as read before the stop.
int PushReport(lua_State* L, State* S, bool asText);

// The header fields shared by the graph and trace reports.
void WriteGraphHeader(ReportSink& sink, const State& S);

// Raw clock units, in microseconds with "micro".
uint64_t ReportTime(const State& S, uint64_t raw);
}
