// The lmprof module on a bare state of the dialect: each case is a Lua
// chunk that drives the module and asserts what a script would see (its
// errors, results and reports); `fails(text, f, ...)` expects f to raise
// an error containing the text.

#include "lmprof/Lmprof.h"

#include "lauxlib.h"
#include "lualib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ky::lmprof
{
namespace
{
// These helpers are globals, since each case is a chunk of its own and could not see locals of
// this one. `fails` searches for plain text, so brackets and dots in a message such as "threshold
// not within [0, 1048576]" are no pattern. The two searches return a list, empty when nothing
// matches: `#` counts the matches, and `[1]` is nil for a missing name, so indexing it fails the
// case. `events_named` takes the events from records.traceEvents when that field exists and
// otherwise from records itself.
const char* kPrelude = R"lua(
	function fails(expected, f, ...)
		local ok, err = pcall(f, ...)
		assert(not ok, "no error, expected: " .. expected)
		assert(string.find(tostring(err), expected, 1, true), "got: " .. tostring(err) .. ", expected: " .. expected)
	end
	function records_named(report, name)
		local found = {}
		for _, r in ipairs(report.records) do
			if r.name == name then found[#found + 1] = r end
		end
		return found
	end
	function events_named(report, name)
		local found = {}
		local events = report.records.traceEvents or report.records
		for _, e in ipairs(events) do
			if e.name == name then found[#found + 1] = e end
		end
		return found
	end
)lua";

// Both members point to string literals, which live as long as the process, so a Case can be
// copied freely and owns nothing.
struct Case
{
	// It becomes the last part of the test's name, so it must be unique in the table and hold only
	// letters, digits and underscores, as GoogleTest demands.
	const char* name;
	// A whole Lua chunk that passes by running to its end. Values it returned would be dropped, so
	// every check has to raise an error, through assert or `fails`.
	const char* code;
};

// Steps inside a case build on each other, because an option set on the module applies to the
// profiles started after it. In RecordKeysWithAndWithoutCompressGraph, leaf is reached by first
// and by second through mid: the default gives it one record, and with compress_graph off it has
// two, one for each path. Limits are tested on both sides, as with hash_size, where 1031 is
// accepted and 1032 refused. Other bounds come from the work done: ten calls that each build a
// table of eight values must count at least 10 * 64 = 640 bytes.
const Case kCases[] = {
	{ "ModeListErrorsInTheirOrder", R"lua(
		fails("Invalid profiler mode", lmprof.create)
		fails("Invalid profiler mode", lmprof.create, "lines", "single_thread")
		fails("MODE_TIME cannot be paired with other modes", lmprof.create, "time", "instrument")
		fails("memory mode cannot be enabled when in sampling mode", lmprof.create, "sample", "memory", "lines")
		fails("line mode cannot be enabled when in sampling mode", lmprof.create, "sample", "lines")
		fails("invalid option 'Time'", lmprof.create, "Time")
		fails("string expected", lmprof.create, "instrument", {})
		assert(lmprof.create("time", "lines"))
		assert(lmprof.create("sample", "instrument", "memory", "lines"))
		assert(lmprof.create("", "instrument"))
	)lua" },
	{ "OptionErrorsAndBounds", R"lua(
		fails("invalid option 'nope'", lmprof.set_option, "nope", true)
		fails("boolean expected", lmprof.set_option, "micro", 1)
		fails("instruction count less-than/equal to zero", lmprof.set_option, "instructions", 0)
		fails("hashtable size is less-than/equal to zero", lmprof.set_option, "hash_size", 0)
		fails("hashtable size is less-than/equal to zero", lmprof.set_option, "hash_size", 1032)
		fails("threshold not within [0, 1048576]", lmprof.set_option, "threshold", 1048577)
		fails("threshold not within [0, 1048576]", lmprof.set_option, "threshold", -1)
		fails("number has no integer representation", lmprof.set_option, "process", 1.5)
		fails("string expected", lmprof.set_option, "url", {})
		assert(lmprof.get_option("hash_size") == nil)
		lmprof.set_option("hash_size", 1031)
		lmprof.set_option("threshold", 1048576)
		lmprof.set_option("url", 42)
		assert(lmprof.get_option("hash_size") == 1031 and lmprof.get_option("url") == "42")
		assert(lmprof.get_option("compress_graph") == true and lmprof.get_option("micro") == false)
		lmprof.set_option("micro", true)
		assert(lmprof.get_option("micro") == true)
		local p = lmprof.create("instrument")
		assert(p:get_option("micro") == true and p:get_option("hash_size") == 1031)
		fails("threshold not within [0, 1048576]", p.set_option, p, "threshold", 1048577)
		assert(p:set_option("threshold", 5) == p and p:get_option("threshold") == 5)
		p:set_option("url", {})
		assert(p:get_option("url") == "" and p:get_option("name") == "")
		lmprof.set_option("hash_size", 7)
		assert(p:get_option("hash_size") == 1031, "an object keeps its own copy")
	)lua" },
	{ "ModuleErrorsInTheirOrder", R"lua(
		fails("Could not stop profiler: profiler state does not exist.", lmprof.stop)
		assert(select("#", lmprof.quit()) == 0)
		fails("luaL_loadfile support not enabled", lmprof.file, "x.lua")
		local a, b = lmprof.has_io()
		assert(a == false and b == false and lmprof.time_unit() == "nano")
		fails("string expected", lmprof.string, {}, "bogus")
		fails("could not load code string", lmprof.string, "return +", "instrument")
		fails("invalid option 'bogus'", lmprof.string, "return 1", "bogus")
		fails("function expected", lmprof.func, "x", "instrument")
		local running = lmprof.start("instrument")
		fails("calling lmprof start function twice", lmprof.start, "instrument")
		fails("calling lmprof start function twice", lmprof.string, {}, "bogus")
		fails("calling lmprof start function twice", lmprof.create("instrument").start, lmprof.create("instrument"))
		lmprof.quit()
		debug.sethook(function() end, "c")
		fails("cannot safely debug.sethook", lmprof.start, "instrument")
		fails("cannot safely debug.sethook", lmprof.func, print, "instrument")
		debug.sethook()
		local p = lmprof.create("instrument")
		fails("Could not stop profiler: profiler state inactive", p.stop, p)
		fails("lmprof_profiler_metatable expected", p.stop, {})
		fails("invalid profiler state", lmprof.begin_frame)
		fails("invalid profiler state", p.end_frame, p)
		fails("profiler state already running", function() p:start(); p:set_mode("memory") end)
		p:quit()
	)lua" },
	{ "AFailingProfiledCallRaisesAndLeavesNothingRunning", R"lua(
		local ok, err = pcall(lmprof.string, "error('boom')", "instrument")
		assert(not ok and string.find(err, "Profiling Error: ", 1, true) and string.find(err, "boom", 1, true), err)
		fails("Could not stop profiler: profiler state does not exist.", lmprof.stop)
		local p = lmprof.create("instrument")
		fails("Profiling Error: ", p.func, p, function() error("again") end)
		assert(not p:get_state("error"), "a persistent object can be started again")
		assert(type(p:func(function() end)) == "table")
	)lua" },
	{ "ToStringModeAndState", R"lua(
		local p = lmprof.create("trace", "instrument")
		assert(tostring(p) == "TraceEventProfiler<Inactive>", tostring(p))
		assert(p:get_state("ignore_next") and p:get_state("persistent") and not p:get_state("running"))
		p:start()
		assert(tostring(p) == "TraceEventProfiler<Active>")
		assert(not p:get_state("ignore_next") and p:get_state("running"))
		p:quit()
		assert(tostring(lmprof.create("instrument")) == "Profiler<Inactive>")
		local modes = { lmprof.create("sample", "instrument", "single_thread"):get_mode() }
		assert(table.concat(modes, ",") == "instrument,sample,single_thread", table.concat(modes, ","))
		fails("invalid option 'asleep'", p.get_state, p, "asleep")
		local q = lmprof.create("instrument")
		assert(q:set_mode("memory", "lines") == q)
		assert(table.concat({ q:get_mode() }, ",") == "memory,lines")
	)lua" },
	{ "ATimeProfileReportsTheElapsedClock", R"lua(
		local p = lmprof.start("time")
		assert(debug.gethook() == nil, "a time profile installs no hook")
		for i = 1, 1000 do end
		local elapsed = lmprof.stop()
		assert(math.type(elapsed) == "integer" and elapsed > 0)
	)lua" },
	{ "RecursionUpToTheStackLimit", R"lua(
		local function down(n) if n > 0 then return 1 + down(n - 1) end return 0 end
		local p = lmprof.create("instrument")
		local report = p:func(function() down(900) end)
		assert(records_named(report, "down")[1].count >= 900)
		local ok, err = pcall(p.func, p, function() down(1100) end)
		assert(not ok and string.find(err, "profiler stack overflow", 1, true), err)
		fails("Could not stop profiler: profiler state does not exist.", lmprof.stop)
		assert(type(p:func(function() down(10) end)) == "table", "the persistent object starts again")
	)lua" },
	{ "TailCallsPopWithTheFunctionThatMadeThem", R"lua(
		local function leaf() return 1 end
		local function tail() return leaf() end
		local function caller() return tail() + 1 end
		local report = lmprof.func(function() for i = 1, 10 do caller() end end, "instrument")
		assert(records_named(report, "caller")[1].count == 10)
		assert(records_named(report, "tail")[1].count == 10)
		-- A tail call has no call-site name: find leaf by its first line.
		local defined = debug.getinfo(leaf, "S").linedefined
		local leaves = 0
		for _, r in ipairs(report.records) do
			if r.linedefined == defined then leaves = leaves + r.count end
		end
		assert(leaves == 10, leaves)
	)lua" },
	{ "IgnoredFunctions", R"lua(
		local function hidden() end
		local function shown() hidden() end
		assert(select(1, lmprof.is_ignored(hidden, 1)) == nil and select(2, lmprof.is_ignored(hidden, 1)) == false)
		lmprof.ignore(hidden, 5)
		local a, b = lmprof.is_ignored(hidden, 1)
		assert(a == true and b == false)
		local report = lmprof.func(function() shown() end, "instrument")
		assert(records_named(report, "hidden")[1].ignored == true)
		assert(records_named(report, "shown")[1].ignored == false)
		lmprof.unignore(hidden)
		assert(lmprof.is_ignored(hidden) == false)
	)lua" },
	{ "ThreadNames", R"lua(
		local co = coroutine.create(function() coroutine.yield() end)
		lmprof.set_name(co, "worker")
		assert(lmprof.get_name(co) == "worker")
		assert(select("#", lmprof.get_name("x")) == 0)
		lmprof.set_name("main")
		assert(lmprof.get_name() == "main")
		fails("thread or string", lmprof.set_name, 1, "x")
		fails("string expected", lmprof.set_name, co, {})
		coroutine.resume(co); coroutine.resume(co)
		fails("invalid thread", lmprof.set_name, co, "late")
		assert(select("#", lmprof.get_name(co)) == 0)
		local unnamed = coroutine.create(function() coroutine.yield(lmprof.get_name()) end)
		local _, name = coroutine.resume(unnamed)
		assert(name:find("^function <%[string \"lmprof case\"%]:%d+>$"), name)
	)lua" },
	{ "RecordKeysWithAndWithoutCompressGraph", R"lua(
		local function leaf() end
		local function mid() leaf() end
		local function first() mid() end
		local function second() mid() end
		local function run() first(); second() end
		assert(#records_named(lmprof.func(run, "instrument"), "leaf") == 1)
		lmprof.set_option("compress_graph", false)
		local tree = lmprof.func(run, "instrument")
		assert(#records_named(tree, "leaf") == 2)
		assert(tree.header.compress_graph == false)
	)lua" },
	{ "DisableGcAndGcCount", R"lua(
		lmprof.set_option("disable_gc", true)
		lmprof.start("instrument")
		assert(not collectgarbage("isrunning"))
		lmprof.stop()
		assert(collectgarbage("isrunning"))
		collectgarbage("stop")
		lmprof.start("instrument"); lmprof.stop()
		assert(not collectgarbage("isrunning"), "a stopped collector stays stopped")
		collectgarbage("restart")
		lmprof.set_option("disable_gc", false)
		local heap = collectgarbage("count") * 1024
		local function allocate() return {} end
		local function heap_at_first_counter(counting)
			lmprof.set_option("gc_count", counting)
			lmprof.set_option("counter_freq", 1)
			lmprof.start("instrument", "memory", "trace")
			allocate()
			local report = lmprof.stop()
			return events_named(report, "UpdateCounters")[1].args.data.jsHeapSizeUsed
		end
		assert(heap_at_first_counter(true) >= heap / 2)
		assert(heap_at_first_counter(false) < heap / 2)
	)lua" },
	{ "FuncMeasuresMemoryOnItsOwnThread", R"lua(
		local function allocate() return { 1, 2, 3, 4, 5, 6, 7, 8 } end
		for _, modes in ipairs({ { "memory" }, { "instrument", "memory" } }) do
			local report = lmprof.func(function() for i = 1, 10 do allocate() end end, table.unpack(modes))
			local label = table.concat(modes, "+")
			assert(report.header.memory == true and report.header.single_thread == true, label)
			local allocated = records_named(report, "allocate")[1].allocated
			assert(allocated >= 10 * 64, label .. ": " .. tostring(allocated))
		end
		-- What a coroutine resumed inside allocates counts to its resume, on
		-- the measured thread.
		local report = lmprof.func(function()
			coroutine.wrap(function() for i = 1, 10 do allocate() end end)()
		end, "memory")
		assert(#records_named(report, "allocate") == 0, "the coroutine is not measured")
		local most = 0
		for _, r in ipairs(report.records) do most = math.max(most, r.allocated or 0) end
		assert(most >= 10 * 64, most)
	)lua" },
	{ "SetHookIsRefusedWhileAProfileRuns", R"lua(
		local original = debug.sethook
		lmprof.start("instrument")
		fails("Cannot debug.sethook when profiling!", debug.sethook, function() end, "c")
		lmprof.stop()
		assert(debug.sethook == original)
		debug.sethook(function() end, "c"); debug.sethook()
	)lua" },
	{ "ThePageLimitBoundsTheEventList", R"lua(
		local function f() end
		lmprof.set_option("page_limit", 32768)
		local ok, err = pcall(lmprof.func, function() for i = 1, 400 do f() end end, "instrument", "trace")
		assert(not ok and string.find(err, "Error: TraceEvent list is full", 1, true), err)
		lmprof.set_option("page_limit", 32767)
		local report = lmprof.func(function() for i = 1, 400 do f() end end, "instrument", "trace")
		assert(report.header.totalpages == 0 and report.header.usedpages == 2, report.header.usedpages)
	)lua" },
	{ "CompressionDropsIgnoredAndShortCalls", R"lua(
		local function quick() end
		local function hidden() end
		lmprof.ignore(hidden)
		local function run() quick(); hidden() end
		lmprof.set_option("compress", true)
		lmprof.set_option("threshold", 0)
		local kept = lmprof.func(run, "instrument", "trace")
		local names = {}
		for _, e in ipairs(kept.records) do names[#names + 1] = e.name end
		local text = table.concat(names, "|")
		assert(text:find("quick", 1, true) and not text:find("hidden", 1, true), text)
		lmprof.set_option("threshold", 1048576)
		local dropped = lmprof.func(run, "instrument", "trace")
		for _, e in ipairs(dropped.records) do assert(not e.name:find("quick", 1, true), e.name) end
	)lua" },
	{ "CountersFollowCallEvents", R"lua(
		local function f() end
		local function calls(frequency)
			lmprof.set_option("counter_freq", frequency)
			lmprof.start("instrument", "memory", "trace")
			for i = 1, 30 do f() end
			local report = lmprof.stop()
			local written, counters = 0, 0
			for _, e in ipairs(report.records) do
				if e.cat == "blink.user_timing" and e.name ~= "Main" then written = written + 1 end
				if e.name == "UpdateCounters" then counters = counters + 1 end
			end
			return written, counters
		end
		local written, counters = calls(1)
		assert(counters == written, counters .. " of " .. written)
		written, counters = calls(0)
		assert(counters == written // 20, counters .. " of " .. written)
	)lua" },
	{ "SamplesPairIntoEvaluateScriptEvents", R"lua(
		lmprof.set_option("instructions", 100)
		local report = lmprof.func(function() local x = 0 for i = 1, 20000 do x = x + i end end,
		                           "instrument", "sample", "trace")
		local samples = report.header.instr_count // 100
		local evaluations = events_named(report, "EvaluateScript")
		assert(samples > 10 and #evaluations == samples - 1, #evaluations .. " for " .. samples)
		for _, e in ipairs(evaluations) do assert(e.tid == 2 and e.ph == "X" and e.dur >= 0) end
	)lua" },
	{ "ASampleProfileCountsCallersOnce", R"lua(
		lmprof.set_option("instructions", 50)
		local function inner() local x = 0 for i = 1, 5000 do x = x + i end return x end
		local function outer() local x = inner() return x end
		local report = lmprof.func(outer, "sample")
		local inner_record = records_named(report, "inner")[1]
		assert(inner_record.count > 5 and inner_record.time == nil and inner_record.allocated == nil)
	)lua" },
	{ "CloseReleasesTheObject", R"lua(
		local p = lmprof.create("instrument")
		p:start()
		getmetatable(p).__close(p)
		fails("attempt to index", function() p:start() end)
		fails("Could not stop profiler: profiler state does not exist.", lmprof.stop)
	)lua" },
	{ "FramesAndLinesInATrace", R"lua(
		local function f()
			local a = 1
			return a
		end
		lmprof.start("instrument", "lines", "trace")
		lmprof.begin_frame(); f(); lmprof.end_frame()
		local report = lmprof.stop()
		local begin = events_named(report, "BeginFrame")[1]
		local activate = events_named(report, "ActivateLayerTree")[1]
		assert(activate.args.frameId == 2 and begin.tid == 1, activate.args.frameId)
		local lines = 0
		for _, e in ipairs(report.records) do if e.name:find(": Line ", 1, true) then lines = lines + 1 end end
		assert(lines >= 2, lines)
	)lua" },
};

// GoogleTest constructs a new fixture for each case, so each chunk runs in its own Lua state.
// Several cases need that: they set hooks, stop the collector, define globals or provoke errors in
// the middle of a profile, and all of this belongs to the state and ends with it. A case that
// fails halfway therefore leaves no hook or global behind for the next one.
class LmprofModule : public testing::TestWithParam<Case>
{
protected:
	// A fatal failure in here makes GoogleTest skip the test body but still call TearDown, so the
	// state is closed in that case too.
	void SetUp() override
	{
		// The state comes straight from the auxiliary library, with no resource, script host or
		// boot script around it, so what a chunk sees is the work of the module and the standard
		// libraries alone.
		L = luaL_newstate();
		// A new state has no libraries. The chunks and the prelude need the base functions as well
		// as string, table, math, coroutine and debug; the hook cases, for example, call
		// debug.sethook and debug.gethook themselves.
		luaL_openlibs(L);
		// This calls OpenModule and records its result as the loaded module "lmprof". The last
		// argument, 1, also stores it in a global of that name, which the chunks use without
		// calling require.
		luaL_requiref(L, "lmprof", &OpenModule, 1);
		// luaL_requiref leaves the module on the stack as well. Popping it leaves the stack empty
		// for the loads that follow.
		lua_pop(L, 1);
		// The macro loads and runs the text and yields false or true rather than a status code;
		// this works with LUA_OK because that is 0. On failure the error message is on top of the
		// stack, where lua_tostring reads it. On success the helpers remain as globals.
		ASSERT_EQ(luaL_dostring(L, kPrelude), LUA_OK) << lua_tostring(L, -1);
	}
	// Closing the state also runs the finalizers of objects that are still alive. This matters
	// after a failed case, where an assert between a start and its stop can leave a profiler
	// running.
	void TearDown() override { lua_close(L); }

	// The fixture owns the state: SetUp creates it and TearDown closes it, so the pointer is valid
	// only between the two.
	lua_State* L = nullptr;
};

// The one body serves every case, as what is expected is written in the chunk itself. A new case
// needs only an entry in the table.
TEST_P(LmprofModule, BehavesAsAScriptExpects)
{
	const char* code = GetParam().code;
	// The chunk name is part of what is tested: without a leading @ or =, Lua shows it as [string
	// "lmprof case"], and ThreadNames expects exactly that in the name of an unnamed coroutine.
	// Changing it here means changing the pattern there. A syntax error has to end the test, since
	// the stack then holds a message and no function to call.
	ASSERT_EQ(luaL_loadbuffer(L, code, std::strlen(code), "lmprof case"), LUA_OK) << lua_tostring(L, -1);
	// The chunk gets no arguments and its results are discarded. The first error ends it, so one
	// failure hides the checks after it in the same case. The message is read only when the
	// comparison fails, which is when there is one on the stack; an error from `fails` quotes both
	// the text received and the text expected.
	EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
}

// Each entry becomes a test of its own, named after the case, such as
// Cases/LmprofModule.BehavesAsAScriptExpects/ThreadNames. Without the name function GoogleTest
// would number the cases, and inserting one would shift the names of those after it.
INSTANTIATE_TEST_SUITE_P(Cases, LmprofModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
}
}
