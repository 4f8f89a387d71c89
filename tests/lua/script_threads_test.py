#!/usr/bin/env python3
"""Script threads end to end, on both Lua runtimes.

Runs the real QuovanServer on resources of the 5.4 and of the legacy 5.3
runtime: twelve threads and timers made in one script run in the order
they fall due, those due at the same moment in the order they were made;
Ostra.Wait takes what Lua takes as a number and refuses anything else
with an argument error.
"""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, lines_on, wait_for, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

LEGACY_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n"
LUA54_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"

# Item n is a timer (Ostra.SetTimeout) or a thread that waits at once
# (Ostra.CreateThreadNow + Ostra.Wait), with its delay; delays 100 ms
# apart, so no tick falls between two items due at the same moment.
ITEMS = [
    ("timer", 600), ("timer", 400), ("timer", 500), ("wait", 600),
    ("timer", 100), ("wait", 100), ("timer", 1000), ("wait", 700),
    ("wait", 800), ("wait", 500), ("wait", 200), ("timer", 300),
]
# By due time, then by the order made.
EXPECTED_ORDER = [n for _, n in sorted((delay, n) for n, (_, delay) in enumerate(ITEMS, 1))]

ORDER = "local ran = {}\n" + "".join(
    ("Ostra.SetTimeout(%d, function() ran[#ran + 1] = %d end)\n" % (delay, n)) if kind == "timer" else
    ("Ostra.CreateThreadNow(function() Ostra.Wait(%d) ran[#ran + 1] = %d end)\n" % (delay, n))
    for n, (kind, delay) in enumerate(ITEMS, 1)) + r"""
Ostra.CreateThreadNow(function()
	while #ran < 12 do
		Ostra.Wait(50)
	end
	print('order ' .. table.concat(ran, ','))
end)
"""

WAITS = r"""
Ostra.CreateThreadNow(function()
	local started = GetGameTimer()
	Ostra.Wait('100')
	print(('text wait %s'):format(GetGameTimer() - started >= 100 and 'long enough' or 'too short'))
end)
Ostra.CreateThreadNow(function() Ostra.Wait(true) print('woke after true') end)
Ostra.CreateThreadNow(function() Ostra.Wait({}) print('woke after a table') end)
Ostra.CreateThreadNow(function() Ostra.Wait('soon') print('woke after soon') end)
Ostra.CreateThreadNow(function() Ostra.Wait(nil) print('nil wait done') end)
"""

RUNTIMES = {"order54": LUA54_MANIFEST, "order53": LEGACY_MANIFEST}


class ScriptThreadsTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-lua-threads-"
    scratch_dir = SCRATCH_DIR

    def start(self, scripts):
        tree = {}
        config = ""
        for name, manifest in RUNTIMES.items():
            for suffix, script in scripts.items():
                resource = name + suffix
                tree["resources/[test]/%s/kymanifest.lua" % resource] = manifest
                tree["resources/[test]/%s/server.lua" % resource] = script
                config += "ensure %s\n" % resource
        tree["server.cfg"] = config
        write_tree(self.cwd, tree)
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)

    def stop(self):
        self.server.signal(signal.SIGINT)
        code, output = self.server.finish()
        self.assertEqual(code, 1, output)
        self.assertNotIn("PANIC", output)

    def test_threads_and_timers_due_together_run_in_the_order_they_fall_due(self):
        self.start({"": ORDER})
        expected = "order " + ",".join(str(n) for n in EXPECTED_ORDER)
        for name in RUNTIMES:
            self.assertTrue(wait_for(lambda: self.order_lines(name)), self.server.output)
            self.assertEqual(self.order_lines(name), [expected], name)
        self.stop()

    def order_lines(self, name):
        return [line for line in lines_on(self.server.output, "script:" + name) if line.startswith("order ")]

    def test_wait_takes_numbers_as_lua_reads_them_and_refuses_the_rest(self):
        self.start({"waits": WAITS})
        for name in RUNTIMES:
            channel = "script:%swaits" % name
            self.assertTrue(wait_for(
                lambda: "text wait long enough" in lines_on(self.server.output, channel)
                and "nil wait done" in lines_on(self.server.output, channel)), self.server.output)
            printed = "\n".join(lines_on(self.server.output, channel))
            for got in ("boolean", "table", "string"):
                self.assertIn("bad argument #1 to 'Wait' (number expected, got %s)" % got, printed)
            self.assertNotIn("woke after", printed)
        self.stop()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
