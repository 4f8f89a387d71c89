// The lmprof reports read by other programs: the graph report's text form
// loads in Debian's stock lua5.4 and equals the table form; a trace is
// strict JSON to Python's json, as an array and (with "tracing") as an
// object, with every begin closed by its end on the same track. Sources
// with a line break, a quote or a control character are part of both.

#include "lmprof/Lmprof.h"

#include "lauxlib.h"
#include "lualib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace ky::lmprof
{
namespace
{
uint64_t StoppedClock()
{
	return 0;
}

// fixed_clock(profiler): the object's clock always reads 0, so two runs of
// the same code give the same figures.
int FixClock(lua_State* L)
{
	static_cast<State*>(luaL_checkudata(L, 1, kProfilerMetatable))->clock = &StoppedClock;
	return 0;
}

// The canonical text of a value: tables with their keys sorted.
const char* kCanon = R"lua(
	function canon(v)
		if type(v) == "table" then
			local keys = {}
			for k in pairs(v) do keys[#keys + 1] = k end
			table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
			local parts = {}
			for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. "=" .. canon(v[k]) end
			return "{" .. table.concat(parts, ",") .. "}"
		elseif type(v) == "string" then
			return string.format("%q", v)
		end
		return tostring(v)
	end
)lua";

// A function defined in a chunk whose name holds a line break, a double
// quote and a tab: its description carries them into the reports.
const char* kFixture = R"lua(
	local odd = load("return function(f, n) return f(n) end", "=odd\nsource \"quoted\"\there")()
	local function leaf(n) return n + 1 end
	local function work()
		local t = 0
		for i = 1, 5 do t = t + odd(leaf, i) end
		return t
	end
	return work
)lua";

class LmprofReports : public testing::Test
{
protected:
	void SetUp() override
	{
		L = luaL_newstate();
		luaL_openlibs(L);
		luaL_requiref(L, "lmprof", &OpenModule, 1);
		lua_register(L, "fixed_clock", &FixClock);
		lua_settop(L, 0);
		ASSERT_EQ(luaL_dostring(L, kCanon), LUA_OK) << lua_tostring(L, -1);
		ASSERT_EQ(luaL_loadbuffer(L, kFixture, std::strlen(kFixture), "=lmprof case"), LUA_OK);
		ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
		lua_setglobal(L, "work");
		// A folder of this process's own: cases run side by side in many
		// processes, which can hold a fixture at the same address.
		std::string pattern = (std::filesystem::temp_directory_path() / "lmprof-report-XXXXXX").string();
		ASSERT_NE(mkdtemp(pattern.data()), nullptr);
		m_dir = pattern;
	}

	void TearDown() override
	{
		lua_close(L);
		std::filesystem::remove_all(m_dir);
	}

	std::string Run(const char* code)
	{
		if (luaL_dostring(L, code) != LUA_OK)
		{
			ADD_FAILURE() << lua_tostring(L, -1);
			return {};
		}
		std::string result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
		lua_settop(L, 0);
		return result;
	}

	std::filesystem::path Write(const std::string& name, const std::string& text)
	{
		std::filesystem::path path = m_dir / name;
		std::ofstream(path, std::ios::binary) << text;
		return path;
	}

	static std::string Output(const std::string& command)
	{
		std::string output;
		if (FILE* pipe = popen(command.c_str(), "r"))
		{
			char buffer[4096];
			size_t n;
			while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
			{
				output.append(buffer, n);
			}
			pclose(pipe);
		}
		return output;
	}

	lua_State* L = nullptr;
	std::filesystem::path m_dir;
};

TEST_F(LmprofReports, TheGraphChunkLoadsInStockLuaAndEqualsTheTableForm)
{
	std::string text = Run(R"lua(
		local function profile(as_text)
			local p = lmprof.create("instrument", "lines")
			fixed_clock(p)
			p:set_option("output_string", as_text)
			p:set_option("line_freq", true)
			p:start(); work(); return p:stop()
		end
		local text, tbl = profile(true), profile(false)
		for _, r in ipairs(tbl.records) do
			r.isvararg = r.isvararg and 1 or 0
			r.istailcall = r.istailcall and 1 or 0
		end
		table_form = canon(tbl)
		report_text = text
		return text
	)lua");
	ASSERT_NE(text.find("return {\n\theader = {\n\t\tclockid = \"nano\",\n"), std::string::npos) << text;
	ASSERT_NE(text.find("\\010"), std::string::npos) << "the line break is escaped: " << text;
	ASSERT_NE(text.find("\tlines = {"), std::string::npos) << text;

	std::string here = Run("return canon(load(report_text)())");
	std::string table = Run("return table_form");
	EXPECT_EQ(here, table);

	std::filesystem::path report = Write("report.lua", text);
	std::filesystem::path script = Write("canon.lua", std::string(kCanon) + "\nio.write(canon(dofile(arg[1])))\n");
	std::string stock = Output("lua5.4 " + script.string() + " " + report.string() + " 2>&1");
	EXPECT_EQ(stock, table);
}

// Reads a trace as Python's json does (strict: no raw control characters)
// and checks the pairing of begins and ends per pid and tid.
const char* kJsonCheck = R"py(
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
trace = json.loads(text)
if sys.argv[2] == "object":
    assert isinstance(trace, dict) and set(trace) == {"traceEvents", "metadata"}, list(trace)
    events = trace["traceEvents"]
else:
    assert isinstance(trace, list)
    events = trace
    assert events[4]["name"] == "TracingStartedInBrowser", events[4]
assert [e["ph"] for e in events[:4]] == ["M"] * 4
open_slices = {}
names = set()
for e in events:
    assert isinstance(e["ts"], int) and isinstance(e["pid"], int) and isinstance(e["tid"], int), e
    stack = open_slices.setdefault((e["pid"], e["tid"]), [])
    if e["ph"] == "B":
        stack.append(e)
        names.add(e["name"])
    elif e["ph"] == "E":
        begin = stack.pop()
        assert begin["name"] == e["name"] and begin["ts"] <= e["ts"], (begin, e)
assert all(not s for s in open_slices.values()), open_slices
print("|".join(sorted(names)))
)py";

TEST_F(LmprofReports, ATraceIsStrictJsonAsAnArrayAndAsAnObject)
{
	for (const char* form : { "array", "object" })
	{
		SCOPED_TRACE(form);
		lua_pushboolean(L, std::string(form) == "object");
		lua_setglobal(L, "tracing");
		std::string text = Run(R"lua(
			lmprof.set_option("micro", true)
			lmprof.set_option("output_string", true)
			lmprof.set_option("tracing", tracing)
			lmprof.set_option("name", "a \"name\"\n")
			lmprof.start("instrument", "trace")
			work()
			local co = coroutine.wrap(function() work(); coroutine.yield(); work() end)
			co(); co()
			return lmprof.stop()
		)lua");
		std::filesystem::path trace = Write("trace.json", text);
		std::filesystem::path check = Write("check.py", kJsonCheck);
		std::string names = Output("/usr/bin/python3 " + check.string() + " " + trace.string() + " " + form + " 2>&1");
		EXPECT_NE(names.find("work (lmprof case:"), std::string::npos) << names << text;
		EXPECT_NE(names.find("odd\nsource 'quoted'\there"), std::string::npos) << names;
	}
}
}
}
