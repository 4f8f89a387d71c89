// The report dispatcher and the call-graph report: a header describing the
// profile, then one entry per function record in bucket order (as the hash
// table stands at stop, heads of chains first).

#include "LmprofReport.h"

#include "LmprofTraceEvents.h"

#include "lauxlib.h"

#include <cmath>
#include <cstdio>

namespace ky::lmprof
{
namespace
{
// Turns a stopped profile into the single value handed back to Lua. PushReport answers a time
// profile with a number at once; otherwise it asks HasReport whether there is anything to write
// and picks a sink for a table or for text. Traces go to WriteTraceReport, the rest to
// WriteGraphReport, which sends a header and then the records through the sink. The writers know
// only the ReportSink interface, so Begin and End calls must pair up for whichever form is chosen.
std::string Hex(uint64_t value)
{
	// A 64-bit value needs at most 16 hex digits and the terminator.
	char text[24];
	std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
	return text;
}

// Describes how evenly the hash spreads. Chains of 0, 2, 1 and 0 give 4 buckets, 2 used, 3
// records, a mean of 0.75 over the buckets and 1.5 over the used ones.
void WriteStatistics(ReportSink& sink, const RecordTable& records)
{
	std::vector<size_t> lengths = records.ChainLengths();
	double buckets = static_cast<double>(lengths.size());
	size_t used = 0;
	size_t count = 0;
	size_t shortest = 0;
	size_t longest = 0;
	for (size_t length : lengths)
	{
		count += length;
		if (length)
		{
			// Empty chains do not count towards the minimum; the first used chain sets it, as the
			// starting 0 would otherwise win.
			shortest = used ? std::min(shortest, length) : length;
			++used;
		}
		longest = std::max(longest, length);
	}
	double mean = static_cast<double>(count) / buckets;
	double meanHits = static_cast<double>(count) / static_cast<double>(used);
	double spread = 0;
	double spreadHits = 0;
	for (size_t length : lengths)
	{
		double l = static_cast<double>(length);
		spread += (l - mean) * (l - mean);
		if (length)
		{
			spreadHits += (l - meanHits) * (l - meanHits);
		}
	}
	sink.BeginObject("debug");
	sink.Integer("buckets", static_cast<int64_t>(lengths.size()));
	sink.Integer("used_buckets", static_cast<int64_t>(used));
	sink.Integer("record_count", static_cast<int64_t>(count));
	sink.Float("min", static_cast<double>(shortest));
	sink.Float("max", static_cast<double>(longest));
	sink.Float("mean", mean);
	sink.Float("mean_hits", meanHits);
	// Divides by one less than the number of buckets, the sample variance.
	sink.Float("var", spread / (buckets - 1));
	sink.Float("var_hits", spreadHits / (static_cast<double>(used) - 1));
	sink.End();
}

// Keys are written as hex text, so large 64-bit values do not show up as negative integers. With a
// compressed graph "parent" refers to a caller's "func", otherwise to its "id", following the keys
// that ThreadStack and SampleWalk build.
void WriteRecord(ReportSink& sink, const State& S, const Record& record)
{
	sink.BeginObject(nullptr);
	sink.Text("id", Hex(record.id));
	sink.Text("func", Hex(record.identity));
	sink.Text("parent", Hex(record.parentKey));
	sink.Integer("parent_line", record.parentLine);
	sink.Boolean("ignored", record.Ignored());
	sink.Text("name", record.name ? *record.name : "?");
	sink.Text("what", record.what.empty() ? "?" : record.what);
	sink.Text("source", record.source.empty() ? "?" : record.source);
	sink.Unsigned("count", record.count);
	if (S.HasMode(mode::kInstrument))
	{
		sink.Unsigned("time", ReportTime(S, record.time));
		sink.Unsigned("total_time", ReportTime(S, record.totalTime));
	}
	if (S.HasMode(mode::kMemory))
	{
		sink.Unsigned("allocated", record.allocated);
		sink.Unsigned("deallocated", record.deallocated);
		sink.Unsigned("total_allocated", record.totalAllocated);
		sink.Unsigned("total_deallocated", record.totalDeallocated);
	}
	sink.Integer("linedefined", record.lineDefined);
	sink.Integer("lastlinedefined", record.lastLineDefined);
	sink.Integer("nups", record.upvalues);
	sink.Integer("nparams", record.parameters);
	// A Flag becomes 1 or 0 in the Lua chunk but a boolean in the table.
	sink.Flag("isvararg", record.isVararg != 0);
	sink.Flag("istailcall", record.isTailCall != 0);
	sink.Integer("ftransfer", record.firstTransferred);
	sink.Integer("ntransfer", record.transferredCount);
	if (!record.lineCounters.empty())
	{
		sink.IntegerList("lines", record.lineCounters);
	}
	sink.End();
}

void WriteGraphReport(lua_State* L, const State& S, ReportSink& sink)
{
	luaL_checkstack(L, 8, "graph_report");
	sink.BeginObject(nullptr);
	sink.BeginObject("header");
	WriteGraphHeader(sink, S);
	// Limited to the table form, since the text sinks drop floats and would show only part of the
	// statistics.
	if (S.HasOption(option::kVerbose) && !S.TraceOrCallback() && S.records && !sink.IsText())
	{
		WriteStatistics(sink, *S.records);
	}
	sink.End();
	sink.BeginArray("records");
	if (S.records)
	{
		S.records->ForEach([&](const Record& record) { WriteRecord(sink, S, record); });
	}
	sink.End();
	sink.End();
}

// PushReport has dealt with time profiles before it asks, so the first test matters there for
// callback profiles, which end with nil or an empty string.
bool HasReport(const State& S)
{
	if (S.HasMode(mode::kTime | mode::kCallback))
	{
		return false;
	}
	return S.HasMode(mode::kTrace) || S.HasMode(mode::kInstrument | mode::kSample | mode::kMemory);
}
}

uint64_t ReportTime(const State& S, uint64_t raw)
{
	// Whole division drops the remainder: 1999 becomes 1 with "micro" and stays 1999 without it.
	return S.HasOption(option::kMicro) ? raw / 1000 : raw;
}

void WriteGraphHeader(ReportSink& sink, const State& S)
{
	// Names the unit that ReportTime produces, so a reader can interpret the times in the report.
	sink.Text("clockid", S.HasOption(option::kMicro) ? "micro" : "nano");
	sink.Boolean("instrument", S.HasMode(mode::kInstrument));
	sink.Boolean("memory", S.HasMode(mode::kMemory));
	sink.Boolean("sample", S.HasMode(mode::kSample));
	sink.Boolean("callback", S.TraceOrCallback());
	sink.Boolean("single_thread", S.HasMode(mode::kSingleThread));
	sink.Boolean("mismatch", S.HasOption(option::kMismatch));
	sink.Boolean("line_freq", S.HasOption(option::kLineFrequency));
	sink.Boolean("compress_graph", S.HasOption(option::kCompressGraph));
	sink.Integer("sampler_count", S.instructions);
	sink.Unsigned("instr_count", S.instructionCount);
	sink.Unsigned("profile_overhead", ReportTime(S, S.now.overhead));
	sink.Unsigned("calibration", ReportTime(S, S.calibration));
}

int PushReport(lua_State* L, State* S, bool asText)
{
	if (S->HasMode(mode::kTime))
	{
		uint64_t now = S->clock();
		// The values are unsigned, so the smaller is taken from the larger; a clock reading below
		// the stored one would otherwise wrap to a huge number.
		uint64_t elapsed = now > S->now.time ? now - S->now.time : S->now.time - now;
		lua_pushinteger(L, static_cast<lua_Integer>(ReportTime(*S, elapsed)));
		return LUA_TNUMBER;
	}
	if (asText)
	{
		// Stays empty when there is no report, so the text form still returns a string where the
		// table form returns nil.
		std::string text;
		if (HasReport(*S))
		{
			if (S->HasMode(mode::kTrace))
			{
				// The temporary sink lives until the call returns, and by then its output is in
				// `text`.
				WriteTraceReport(L, S, *MakeJsonSink(text));
			}
			else
			{
				WriteGraphReport(L, *S, *MakeLuaChunkSink(text));
			}
		}
		lua_pushlstring(L, text.data(), text.size());
		return LUA_TSTRING;
	}
	if (!HasReport(*S))
	{
		lua_pushnil(L);
		return LUA_TNIL;
	}
	// Must be on top of the stack before the sink is used, because TableSink takes it as the
	// outermost object.
	lua_newtable(L);
	if (S->HasMode(mode::kTrace))
	{
		WriteTraceReport(L, S, *MakeTableSink(L));
	}
	else
	{
		WriteGraphReport(L, *S, *MakeTableSink(L));
	}
	return LUA_TTABLE;
}
}
