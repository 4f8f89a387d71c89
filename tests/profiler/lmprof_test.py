#!/usr/bin/env python3
"""The Lua profiler module end to end.

A resource of the real QuovanServer profiles a fixture function with
require("lmprof") in instrument, memory and trace modes and prints each
report between markers; the test checks the call counts the fixture makes,
reads the trace with Python's json and opens it in speedscope in headless
Chromium. The server's own `profiler resource` shows a resource's nested
Lua calls on its track, and leaves a runtime alone while a script's own
profile runs there.
"""

import json
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, write_tree  # noqa: E402
from trace_viewer import names_by_track, open_in_speedscope  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"

# fixture() calls branch 3 times, and branch calls leaf 4 times each.
FIXTURE = """
local lmprof = require("lmprof")
local function leaf(n) return { n * 2 } end
local function branch(n)
	local t = 0
	for i = 1, n do t = t + leaf(i)[1] end
	return t
end
local function fixture() for i = 1, 3 do branch(4) end end

local function show(name, report)
	print("BEGIN " .. name)
	for line in (report .. "\\n"):gmatch("(.-)\\n") do print("R|" .. line) end
	print("END " .. name)
end
"""

REPORTS = FIXTURE + """
lmprof.set_option("output_string", true)
lmprof.set_option("micro", true)
for _, modes in ipairs({ { "instrument" }, { "instrument", "memory" }, { "instrument", "trace" } }) do
	lmprof.start(table.unpack(modes))
	fixture()
	show(table.concat(modes, "+"), lmprof.stop())
end
-- func profiles the calling thread only; memory works with it too.
show("func memory", lmprof.func(fixture, "memory"))
show("func instrument+memory", lmprof.func(fixture, "instrument", "memory"))
print("reports done")
"""

# The script's own profile runs from its start until the server's recording
# has come and gone.
OWN_PROFILE = FIXTURE + """
lmprof.set_option("output_string", true)
lmprof.start("instrument")
local seen = false
Ostra.CreateThread(function()
	while true do
		fixture()
		if ProfilerIsRecording() then
			seen = true
		elseif seen then
			show("own", lmprof.stop())
			return
		end
		Ostra.Wait(0)
	end
end)
print("own profile running")
"""

NESTED = """
local function inner() local t = 0 for i = 1, 50 do t = t + i end return t end
local function outer() return inner() + 1 end
Ostra.CreateThread(function()
	while true do
		outer()
		Ostra.Wait(0)
	end
end)
print("nested ready")
"""


def report_text(output, name):
    """The report printed between the markers of that name."""
    lines = output.splitlines()
    begin = next(i for i, line in enumerate(lines) if line.endswith("BEGIN " + name))
    end = next(i for i in range(begin, len(lines)) if lines[i].endswith("END " + name))
    return "\n".join(line.split("R|", 1)[1] for line in lines[begin + 1:end] if "R|" in line)


def chunk_records(text):
    """{name: [count, ...]} of the records in a graph report's Lua chunk."""
    records = {}
    for block in re.findall(r"\n\t\t\{\n(.*?)\n\t\t\},", text, re.S):
        name = re.search(r'\tname = "(.*?)",', block).group(1)
        count = int(re.search(r"\tcount = (-?\d+),", block).group(1))
        records.setdefault(name, []).append(count)
    return records


def chunk_allocated(text):
    """{name: allocated bytes} of the records in a memory report's Lua chunk."""
    allocated = {}
    for block in re.findall(r"\n\t\t\{\n(.*?)\n\t\t\},", text, re.S):
        name = re.search(r'\tname = "(.*?)",', block).group(1)
        allocated[name] = allocated.get(name, 0) + int(re.search(r"\tallocated = (-?\d+),", block).group(1))
    return allocated


class LuaProfilerModuleTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-lmprof-"
    scratch_dir = SCRATCH_DIR

    def start_server(self, resources, ready):
        files = {"server.cfg": "".join("ensure %s\n" % name for name in resources)}
        for name, script in resources.items():
            files["resources/%s/kymanifest.lua" % name] = MANIFEST
            files["resources/%s/server.lua" % name] = script
        write_tree(self.cwd, files)
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        for text in ready:
            self.assertTrue(self.server.wait_for_output(text), self.server.output)

    def record(self, resource, frames, saved, printed_first=None):
        """Records, then saves the trace; with `printed_first`, only once that
        text is printed: a script prints a line in pieces, so the save's own
        line, printed from its worker thread, could land inside it."""
        stops = self.server.output.count("Stopped the recording")
        self.server.send("profiler resource %s %d" % (resource, frames))
        deadline = time.monotonic() + 30
        while self.server.output.count("Stopped the recording") == stops and time.monotonic() < deadline:
            time.sleep(0.02)
        if printed_first:
            self.assertTrue(self.server.wait_for_output(printed_first), self.server.output)
        path = os.path.join(self.cwd, saved)
        self.server.send("profiler saveJSON " + path)
        self.assertTrue(self.server.wait_for_output("Saving the recording as JSON to: " + path), self.server.output)
        deadline = time.monotonic() + 20
        while self.server.output.count("Save complete") < self.server.output.count("Saving the recording as JSON") \
                and time.monotonic() < deadline:
            time.sleep(0.02)
        with open(path) as f:
            return json.load(f)["traceEvents"]

    def test_a_resource_profiles_its_own_function_in_three_modes(self):
        self.start_server({"lmprofuser": REPORTS}, ["reports done"])
        output = self.server.output
        self.assertNotIn("SCRIPT ERROR", output)

        for mode in ("instrument", "instrument+memory", "func memory", "func instrument+memory"):
            text = report_text(output, mode)
            self.assertTrue(text.startswith("return {\n\theader = {\n"), text)
            records = chunk_records(text)
            self.assertEqual(records.get("leaf"), [12], records)
            self.assertEqual(records.get("branch"), [3], records)
            if not mode.startswith("func"):
                # func's own call has no name: the function is an argument there.
                self.assertEqual(records.get("fixture"), [1], records)
            self.assertEqual("total_allocated = " in text, mode.endswith("memory"))
            if mode.endswith("memory"):
                # leaf makes a table on each of its 12 calls.
                self.assertGreaterEqual(chunk_allocated(text)["leaf"], 12 * 40, text)

        trace_text = report_text(output, "instrument+trace")
        events = json.loads(trace_text)
        begins = [e["name"] for e in events if e["ph"] == "B"]
        self.assertEqual(len([n for n in begins if n.startswith("leaf ")]), 12, begins)
        self.assertEqual(len([n for n in begins if n.startswith("branch ")]), 3, begins)
        path = os.path.join(self.cwd, "lmprof-trace.json")
        with open(path, "w") as f:
            f.write(trace_text)
        shown = open_in_speedscope(path)
        self.assertEqual(shown["errors"], [])
        names = set().union(*names_by_track(shown).values())
        self.assertTrue(any(n.startswith("leaf (") for n in names), names)
        self.assertTrue(any(n.startswith("branch (") for n in names), names)

    def test_a_recording_of_a_resource_shows_its_nested_lua_calls_on_its_track(self):
        self.start_server({"nested": NESTED}, ["nested ready"])
        events = self.record("nested", 20, "nested.json")
        tracks = [e["tid"] for e in events if e["name"] == "thread_name" and e["args"]["name"] == "nested"]
        self.assertEqual(len(tracks), 1, tracks)
        track = [(e["ph"], e["name"]) for e in events if e.get("tid") == tracks[0] and e["ph"] in "BE"]
        at = track.index(("B", "outer"))
        self.assertEqual(track[at:at + 4], [("B", "outer"), ("B", "inner"), ("E", "inner"), ("E", "outer")])

    def test_a_recording_leaves_a_runtime_alone_while_a_scripts_own_profile_runs(self):
        self.start_server({"lmprofuser": OWN_PROFILE}, ["own profile running"])
        # The script shows its report in the frame after the recording ends.
        events = self.record("lmprofuser", 10, "own.json", printed_first="END own")
        tracks = [e["tid"] for e in events if e["name"] == "thread_name" and e["args"]["name"] == "lmprofuser"]
        lua_slices = [e for e in events if e.get("tid") in tracks and e["ph"] in "BE"]
        self.assertEqual(lua_slices, [])
        records = chunk_records(report_text(self.server.output, "own"))
        self.assertGreaterEqual(records.get("fixture", [0])[0], 10, records)
        self.assertNotIn("SCRIPT ERROR", self.server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
