#!/usr/bin/env python3
"""The legacy Lua 5.3 runtime end to end.

Runs the real QuovanServer on a resource tree written by the test: resources
without a lua54 manifest entry run on the 5.3 runtime (luahost), the others
on the 5.4 runtime, each file on one runtime only; vectors and quaternions
cross between the two in events and come back with the same components; a
5.3 runtime whose boot script fails fails its resource's start, not the
server.
"""

import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, lines_on, link_or_copy  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

LEGACY_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n"
LUA54_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"

# Runs on the 5.3 runtime: prints what only that dialect has, waits in a
# thread, checks its globals and require, and exchanges vectors with new54.
OLD53 = r"""
print('old53 runs', _VERSION, type(vector3(1, 2, 3)), `abc`)
print('old53 globals', tostring(dofile), tostring(loadfile), tostring(warn), tostring(package),
      type(msgpack), type(json), type(Ostra), #vector2(3, 4))
print('old53 require', require('string') == string, require('msgpack') == msgpack,
      select(2, pcall(require, 'glm')), select(2, pcall(require, 1)),
      (select(2, pcall(require, {})):gsub('^.-: ', '')))
print('old53 vector text', vector3(1, 2, 3), quat(1, 0, 0, 0))
print()
local started = GetGameTimer()
Ostra.CreateThread(function()
	Ostra.Wait(150)
	print(('old53 waited %d'):format(GetGameTimer() - started >= 150 and 1 or 0))
end)
AddEventHandler('old53:vectors', function(v, q, v2, v4)
	print('old53 got back', type(v), v, type(q), q, v2, v4)
end)
AddEventHandler('old53:ask', function(question, answer)
	print('old53 heard', answer(question .. '!', function(x) return x * 3 end))
end)
Ostra.CreateThread(function()
	Ostra.Wait(50)
	TriggerEvent('new54:vectors', vector3(1.5, -2, 3), quat(0.5, 0.25, -0.125, 2), vector2(7, 8), vector4(1, 2, 3, 4))
end)
"""

# Runs on the 5.4 runtime: sends the vectors it gets straight back, and
# asks old53 a question with a function reference.
NEW54 = r"""
print('new54 runs', _VERSION)
AddEventHandler('new54:vectors', function(v, q, v2, v4)
	print('new54 got', v.x, v.y, v.z, q.w, q.x, q.y, q.z)
	TriggerEvent('old53:vectors', v, q, v2, v4)
end)
Ostra.CreateThread(function()
	Ostra.Wait(100)
	TriggerEvent('old53:ask', 'ready', function(question, triple)
		return question .. ' ' .. triple(5)
	end)
end)
"""

TREE = {
    "resources/[test]/old53/kymanifest.lua": LEGACY_MANIFEST,
    "resources/[test]/old53/server.lua": OLD53,
    "resources/[test]/new54/kymanifest.lua": LUA54_MANIFEST,
    "resources/[test]/new54/server.lua": NEW54,
    "resources/[test]/badrun53/kymanifest.lua": LEGACY_MANIFEST,
    "resources/[test]/badrun53/server.lua": "local function fail()\n\terror('legacy failure')\nend\nfail()\n",
    "resources/[test]/binary53/kymanifest.lua": LEGACY_MANIFEST,
    "resources/[test]/binary53/server.lua": "\x1bLua\x53 not really a chunk\n",
}

CONFIG = "ensure new54\nensure old53\nensure badrun53\nensure binary53\n"


class LegacyRuntimeTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-lua53-"
    scratch_dir = SCRATCH_DIR

    def write_tree(self, tree, config):
        for relative, text in tree.items():
            path = os.path.join(self.cwd, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write(config)

    def start_server(self, binary):
        self.server = Server(binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)

    def wait_for(self, text):
        self.assertTrue(self.server.wait_for_output(text), self.server.output)

    def test_resources_without_lua54_run_on_the_legacy_runtime_and_trade_vectors_with_lua54(self):
        self.write_tree(TREE, CONFIG)
        self.start_server(self.binary)
        self.wait_for("old53 got back")
        self.wait_for("old53 heard")
        self.wait_for("old53 waited")
        output = self.server.output
        old = lines_on(output, "script:old53")
        new = lines_on(output, "script:new54")

        self.assertIn("old53 runs\tKezLua 5.3\tvector3\t-317513893", old)
        self.assertIn("old53 globals\tnil\tnil\tnil\tnil\ttable\ttable\ttable\t5.0", old)
        self.assertIn("old53 require\ttrue\ttrue\tmodule 'glm' not found\tmodule '1' not found\t"
                      "bad argument #1 to 'require' (string expected, got table)", old)
        self.assertIn("old53 vector text\tvector3(1, 2, 3)\tquat(1, 0, 0, 0)", old)
        self.assertIn("old53 waited 1", old)
        # Each file runs once, on its own runtime.
        self.assertEqual(output.count("old53 runs"), 1, output)
        self.assertEqual(output.count("new54 runs"), 1, output)
        self.assertIn("new54 runs\tOrbicle 5.4", new)
        # The components cross unchanged in both directions.
        self.assertIn("new54 got\t1.5\t-2.0\t3.0\t0.5\t0.25\t-0.125\t2.0", new)
        self.assertIn("old53 got back\tvector3\tvector3(1.5, -2, 3)\tquat\tquat(0.5, 0.25, -0.125, 2)\t"
                      "vector2(7, 8)\tvector4(1, 2, 3, 4)", old)
        # new54's function, called by old53, calls old53's function back.
        self.assertIn("old53 heard\tready! 15", old)

        badrun = lines_on(output, "script:badrun53")
        self.assertIn("SCRIPT ERROR: @badrun53/server.lua:2: legacy failure", badrun)
        self.assertIn("attempt to load a binary chunk (which are disabled)",
                      "\n".join(lines_on(output, "script:binary53")))

        self.server.signal(signal.SIGINT)
        code, output = self.server.finish()
        self.assertEqual(code, 1, output)
        self.assertNotIn("PANIC", output)

    def test_a_failing_boot_script_fails_the_resource_not_the_server(self):
        # A copy of the server's folder whose legacy boot scripts stop at
        # the scheduler: the 5.4 runtime reads the same files, so only
        # legacy resources are started here.
        server_folder = os.path.dirname(self.binary)
        bin_copy = os.path.join(self.cwd, "bin")
        os.makedirs(bin_copy)
        for entry in os.listdir(server_folder):
            if entry != "ostra":
                link_or_copy(os.path.join(server_folder, entry), os.path.join(bin_copy, entry))
        shutil.copytree(os.path.join(server_folder, "ostra"), os.path.join(bin_copy, "ostra"))
        with open(os.path.join(bin_copy, "ostra", "scripting", "lua", "scheduler.lua"), "w") as f:
            f.write("error('scheduler refuses')\n")
        self.write_tree({
            "resources/[test]/first53/kymanifest.lua": LEGACY_MANIFEST,
            "resources/[test]/first53/server.lua": "print('first53 ran')\n",
            "resources/[test]/second53/kymanifest.lua": LEGACY_MANIFEST,
            "resources/[test]/second53/server.lua": "print('second53 ran')\n",
        }, "ensure first53\nensure second53\n")
        self.start_server(os.path.join(bin_copy, os.path.basename(self.binary)))
        self.wait_for("scheduler refuses")
        deadline = time.monotonic() + 20
        while self.server.output.count("scheduler refuses") < 2 and time.monotonic() < deadline:
            time.sleep(0.02)
        output = self.server.output
        self.assertEqual(output.count("scheduler refuses"), 2, output)
        self.assertNotIn("first53 ran", output)
        self.assertNotIn("second53 ran", output)
        self.assertIsNone(self.server.process.poll(), output)

        self.server.signal(signal.SIGINT)
        code, output = self.server.finish()
        self.assertEqual(code, 1, output)
        self.assertNotIn("PANIC", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
