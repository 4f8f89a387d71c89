#!/usr/bin/env python3
"""The loop watchdog end to end.

A Lua resource's thread spins for 50 seconds inside its resource's tick, so
svMain stops checking in: the watchdog reports the loop as hung with the
resource's tick on its stack, and the server carries on once the spin ends.
"""

import os
import re
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
SPINNER = """
Ostra.CreateThread(function()
	Ostra.Wait(500)
	print('spinning')
	local started = GetGameTimer()
	while GetGameTimer() - started < 50000 do end
	print('spun')
end)
"""


class LoopWatchdogTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-watchdog-"
    scratch_dir = SCRATCH_DIR

    def test_a_spinning_resource_tick_is_reported_with_its_stack(self):
        folder = os.path.join(self.cwd, "resources", "spinner")
        os.makedirs(folder)
        with open(os.path.join(folder, "kymanifest.lua"), "w") as f:
            f.write(MANIFEST)
        with open(os.path.join(folder, "server.lua"), "w") as f:
            f.write(SPINNER)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write("ensure spinner\n")

        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("spinning"), server.output)
        self.assertTrue(server.wait_for_output("spun", timeout=70), server.output)
        self.assertTrue(server.wait_for_output("watchdog stack", timeout=5), server.output)

        output = server.output
        hung = re.findall(r"Error: Loop svMain seems hung! \(last checkin (\d+) seconds ago\)", output)
        self.assertEqual(len(hung), 1, output)
        self.assertTrue(45 <= int(hung[0]) <= 50, output)
        self.assertIn("Warning: svMain watchdog stack: spinner: tick <- root", output)
        self.assertNotIn("STILL", output)

        server.signal(signal.SIGINT)
        self.assertEqual(server.finish()[0], 1, server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
