#!/usr/bin/env python3
"""Lua resources end to end.

Runs the real QuovanServer on a resource tree written by the test: scripts
print on their resource's channel, wait in threads, trigger events for each
other, pass function references back and forth, fail to compile or to run,
and see their lifecycle events when the operator stops and starts them.
"""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, copy_sample_data, lines_on  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
DATA_DIR = sys.argv[3]

MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"

ALPHA = """
print('alpha says hello')
local started = GetGameTimer()
Ostra.CreateThread(function()
	Ostra.Wait(200)
	print(('alpha waited %d ms'):format(GetGameTimer() - started))
end)
AddEventHandler('beta:hello', function(text, number, flag, list, position)
	print('alpha got', text, number, flag, #list, list[2], position.y)
end)
AddEventHandler('alpha:ask', function(question, answer)
	-- answer is beta's function; alpha hands it a function of its own.
	local reply = answer(question .. '?', function(x) return x * 10 end)
	print('alpha heard', reply)
end)
AddEventHandler('onResourceStart', function(name) print('alpha saw start of', name) end)
AddEventHandler('onResourceStop', function(name) print('alpha saw stop of', name) end)
"""

BETA = """
Ostra.CreateThread(function()
	TriggerEvent('beta:hello', 'hi', 42, true, { 'a', 'b', 'c' }, vector3(1, 2, 3))
	TriggerEvent('alpha:ask', 'ready', function(question, multiply)
		return question .. ' ' .. multiply(4)
	end)
end)
"""

TREE = {
    "resources/[test]/alpha/kymanifest.lua": MANIFEST,
    "resources/[test]/alpha/server.lua": ALPHA,
    "resources/[test]/beta/kymanifest.lua": MANIFEST,
    "resources/[test]/beta/server.lua": BETA,
    "resources/[test]/badsyntax/kymanifest.lua": MANIFEST,
    "resources/[test]/badsyntax/server.lua": "local = 1\n",
    "resources/[test]/badrun/kymanifest.lua": MANIFEST,
    "resources/[test]/badrun/server.lua": "local function fail()\n\terror('runtime failure')\nend\nfail()\n",
}

CONFIG = "ensure alpha\nensure beta\nensure badsyntax\nensure badrun\n"

# The math module in a resource: a plane sub-table function and polygon methods.
GEOMETRY = """
local glm = require 'glm'
local n, d = glm.plane.fromPoints(vector3(0, 0, 1), vector3(1, 0, 1), vector3(0, 1, 1))
local square = glm.polygon.new({ vector3(0, 0, 0), vector3(2, 0, 0), vector3(2, 2, 0), vector3(0, 2, 0) })
print('geometry', d, glm.plane.signedDistance(n, d, vector3(0, 0, 4)), square:area(), tostring(square),
	square:contains(vector3(1, 1, 0)), square:contains(vector3(3, 1, 0)))
"""

# The core's static tables through their natives: the well-known resource
# names (exact case) and the console's recent lines, this script's own
# first line among them once printed.
CORE_TABLES = """
print('known', IsWellKnownResource('chat'), IsWellKnownResource('monitor'), IsWellKnownResource('Chat'),
	IsWellKnownResource('chat '), IsWellKnownResource(''), IsWellKnownResource('mine'))
print('marker one two')
Ostra.CreateThread(function()
	Ostra.Wait(0)
	local buffer = GetConsoleBuffer()
	local lines = 0
	for _ in buffer:gmatch('\\n') do lines = lines + 1 end
	print('buffer', buffer:find('marker one two\\n', 1, true) ~= nil, buffer:sub(-1) == '\\n', lines <= 1500)
	for i = 1, 1600 do print(('flood %d'):format(i)) end
	Ostra.Wait(0)
	buffer = GetConsoleBuffer()
	lines = 0
	for _ in buffer:gmatch('\\n') do lines = lines + 1 end
	print('flooded', lines, buffer:find('marker one two', 1, true) ~= nil, buffer:find('flood 1600\\n', 1, true) ~= nil)
end)
"""


LEGACY_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n"

# Timers made in the order a, b, c, d, e but due in the order d (a thread
# starts at once), b and c (5 ms, made in that order), e (20 ms), a (40 ms).
TIMERS = """
local order = {}
local function mark(name)
	return function() order[#order + 1] = name end
end
Ostra.SetTimeout(40, mark('a'))
Ostra.SetTimeout(5, mark('b'))
Ostra.SetTimeout(5, mark('c'))
Ostra.CreateThread(mark('d'))
Ostra.SetTimeout(20, mark('e'))
Ostra.SetTimeout(300, function() print('timer order', table.concat(order)) end)
"""

# Holds the server's thread past every timer's moment before the first
# tick, so a single tick finds them all due.
HOLD = """
local resume = GetGameTimer() + 80
while GetGameTimer() < resume do end
"""


class LuaResourcesTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-lua-"
    scratch_dir = SCRATCH_DIR

    def start_server(self, folder):
        self.server = Server(self.binary, ["+exec", "server.cfg"], folder, stdin=subprocess.PIPE)
        self.servers.append(self.server)

    def wait_for(self, text):
        self.assertTrue(self.server.wait_for_output(text), self.server.output)

    def run_command(self, command, printed):
        """Types the command and waits until the text is printed after it."""
        before = self.server.output.count(printed)
        self.server.send(command)
        deadline = time.monotonic() + 20
        while self.server.output.count(printed) == before and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertGreater(self.server.output.count(printed), before, self.server.output)

    def write_tree(self, tree, config):
        """Writes the resource files and the server.cfg that ensures them."""
        for relative, text in tree.items():
            path = os.path.join(self.cwd, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write(config)

    def test_scripts_print_wait_exchange_events_and_references_and_see_their_lifecycle(self):
        self.write_tree(TREE, CONFIG)
        self.start_server(self.cwd)
        self.wait_for("alpha waited")
        self.wait_for("alpha heard")
        output = self.server.output
        alpha = lines_on(output, "script:alpha")

        self.assertIn("alpha says hello", alpha)
        waited = int(re.search(r"alpha waited (\d+) ms", output).group(1))
        self.assertGreaterEqual(waited, 200)
        self.assertIn("alpha got\thi\t42\ttrue\t3\tb\t2.0", alpha)
        # beta's function, called by alpha, calls alpha's function back.
        self.assertIn("alpha heard\tready? 40", alpha)
        self.assertIn("alpha saw start of\tbeta", alpha)

        self.assertIn("Error parsing script @badsyntax/server.lua in resource badsyntax: "
                      "@badsyntax/server.lua:1: <name> expected near '='", lines_on(output, "script:badsyntax"))
        badrun = lines_on(output, "script:badrun")
        self.assertIn("SCRIPT ERROR: @badrun/server.lua:2: runtime failure", badrun)
        self.assertIn("> fail (@badrun/server.lua:2)", badrun)
        self.assertIn("> main chunk (@badrun/server.lua:4)", badrun)

        self.run_command("stop alpha", "alpha saw stop of\talpha")
        self.run_command("start alpha", "alpha saw start of\talpha")
        self.assertEqual(self.server.output.count("alpha says hello"), 2)

        self.server.signal(signal.SIGINT)
        code, output = self.server.finish()
        self.assertEqual(code, 1, output)
        self.assertNotIn("PANIC", output)

    def test_timers_due_in_one_tick_run_in_the_order_they_fell_due(self):
        self.write_tree({
            "resources/timers54/kymanifest.lua": MANIFEST,
            "resources/timers54/server.lua": TIMERS,
            "resources/timers53/kymanifest.lua": LEGACY_MANIFEST,
            "resources/timers53/server.lua": TIMERS,
            "resources/hold/kymanifest.lua": MANIFEST,
            "resources/hold/server.lua": HOLD,
        }, "ensure timers54\nensure timers53\nensure hold\n")
        self.start_server(self.cwd)
        self.wait_for("timers54] timer order")
        self.wait_for("timers53] timer order")
        self.assertIn("timer order\tdbcea", lines_on(self.server.output, "script:timers54"))
        self.assertIn("timer order\tdbcea", lines_on(self.server.output, "script:timers53"))

    def test_a_resource_uses_the_math_module(self):
        self.write_tree({"resources/geometry/kymanifest.lua": MANIFEST, "resources/geometry/server.lua": GEOMETRY},
                        "ensure geometry\n")
        self.start_server(self.cwd)
        self.wait_for("geometry\t")
        self.assertIn("geometry\t1.0\t3.0\t4.0\tPolygon<4>\ttrue\tfalse", lines_on(self.server.output, "script:geometry"))

    def test_scripts_read_the_well_known_resource_names_and_the_console_buffer(self):
        self.write_tree({"resources/tables/kymanifest.lua": MANIFEST, "resources/tables/server.lua": CORE_TABLES},
                        "ensure tables\n")
        self.start_server(self.cwd)
        self.wait_for("flooded\t")
        printed = lines_on(self.server.output, "script:tables")
        self.assertIn("known\ttrue\ttrue\tfalse\tfalse\tfalse\tfalse", printed)
        self.assertIn("buffer\ttrue\ttrue\ttrue", printed)
        # Only the last 1500 lines stay: the marker is gone, the last flood line is there.
        self.assertIn("flooded\t1500\tfalse\ttrue", printed)

    def test_sample_configuration_runs_the_greeter(self):
        data = os.path.join(self.cwd, "data")
        copy_sample_data(DATA_DIR, data)
        self.start_server(data)
        self.wait_for("Hello, operator!")
        greeter = lines_on(self.server.output, "script:greeter")
        self.assertIn("Hello from greeter, running on Orbicle 5.4", greeter)
        self.assertIn("greeter has started", greeter)
        # The sample without lua54 runs on the legacy runtime.
        self.wait_for("Hello from KezLua 5.3")
        self.assertIn("Hello from KezLua 5.3: vector3(1, 0, 0) turned by quat(0.7071068, 0, 0, 0.7071068) "
                      "is vector3(0, 1, 0)", lines_on(self.server.output, "script:legacy"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
