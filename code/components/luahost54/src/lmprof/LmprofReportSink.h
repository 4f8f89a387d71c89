#pragma once

// Where a profiler report is written: one interface, three forms. The
// reports (graph and trace) describe their values once, as keyed fields in
// nested objects and arrays, and the sink gives them the form asked for: a
// Lua table on the stack, a Lua chunk that returns that table, or JSON in
// the Trace Event Format. Texts are escaped for the form they land in, so a
// name with a line break or a control character still loads or parses.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lua.h"

namespace ky::lmprof
{
class ReportSink
{
public:
	virtual ~ReportSink() = default;

	// A key of null appends to the enclosing array.
	virtual void BeginObject(const char* key) = 0;
	virtual void BeginArray(const char* key) = 0;
	virtual void End() = 0;

	virtual void Integer(const char* key, int64_t value) = 0;
	// Unsigned figures of the trace: decimal text in JSON, integers in tables.
	virtual void Unsigned(const char* key, uint64_t value) = 0;
	virtual void Boolean(const char* key, bool value) = 0;
	// A boolean that the Lua chunk writes as 0 or 1.
	virtual void Flag(const char* key, bool value) = 0;
	virtual void Text(const char* key, const std::string& value) = 0;
	// Only in the table form.
	virtual void Float(const char* key, double value) = 0;
	// Only in the JSON form.
	virtual void Null(const char* key) = 0;
	virtual void IntegerList(const char* key, const std::vector<uint64_t>& values) = 0;

	// Whether the sink writes text (Float is then dropped).
	virtual bool IsText() const = 0;
};

// Fills the table at the top of the stack (the report table) in place.
std::unique_ptr<ReportSink> MakeTableSink(lua_State* L);

// "return {" ... "}" with tab indentation; the outermost object is the chunk's.
std::unique_ptr<ReportSink> MakeLuaChunkSink(std::string& out);

// Compact JSON; array items on lines of their own, separated by ", \n".
std::unique_ptr<ReportSink> MakeJsonSink(std::string& out);

std::string EscapeJson(const std::string& text);
std::string EscapeLua(const std::string& text);
}
