#!/usr/bin/env python3
"""The loop watchdog end to end.

A Lua resource's thread spins inside its resource's tick, so svMain stops
checking in: the watchdog reports the loop as hung with the resource's tick
on its stack, the dump server writes a live dump that lldb opens and uploads
it to a loopback endpoint, and the server carries on once the spin ends. The
spin lasts until the test has seen the uploaded dump (a file it writes into
the resource), so a slow dump on a loaded machine is still taken inside the
spin; it gives up before the loop would be reported hung a second time.
"""

import glob
import os
import re
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, UploadEndpoint  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
SPINNER = """
Ostra.CreateThread(function()
	Ostra.Wait(500)
	print('spinning')
	local started = GetGameTimer()
	local looked = started
	while GetGameTimer() - started < 85000 do
		if GetGameTimer() - looked >= 100 then
			looked = GetGameTimer()
			if LoadResourceFile('spinner', 'release') then break end
		end
	end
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

        # Any status below 399 counts as taken for a live dump.
        endpoint = self.enterContext(UploadEndpoint(202, b"hang-77"))

        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd,
                        env=dict(os.environ, QUOVAN_CRASH_UPLOAD_URL=endpoint.url))
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("spinning"), server.output)
        self.assertTrue(server.wait_for_output("watchdog stack", timeout=60), server.output)
        self.assertTrue(server.wait_for_output("The report ID is hang-77.", timeout=30), server.output)

        pattern = os.path.join(self.cwd, "crashes", "livedump-*.dmp")
        dumps = glob.glob(pattern)
        self.assertEqual(len(dumps), 1, server.output)
        debugger = subprocess.run(["lldb", "-b", "-c", dumps[0], self.binary, "-o", "thread list", "-o", "bt all"],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        view = debugger.stdout.decode(errors="replace")
        with open(os.path.join(folder, "release"), "w") as f:
            f.write("go")
        self.assertEqual(debugger.returncode, 0, view)
        self.assertRegex(view, r"thread #\d+: tid = \d+", view)
        # Taken while the loop still spun: its thread is inside the Lua VM.
        self.assertIn("luaV_execute", view)

        self.assertTrue(server.wait_for_output("spun", timeout=30), server.output)
        output = server.output
        hung = re.findall(r"Error: Loop svMain seems hung! \(last checkin (\d+) seconds ago\)", output)
        self.assertEqual(len(hung), 1, output)
        self.assertTrue(45 <= int(hung[0]) <= 50, output)
        self.assertIn("Warning: svMain watchdog stack: spinner: tick <- root", output)
        self.assertNotIn("STILL", output)

        self.assertIn("Uploaded a live hang dump to the Quovan crash reporting service.", server.output)
        self.assertEqual(len(endpoint.received), 1)
        path, body = endpoint.received[0]
        self.assertEqual(path, "/crash/upload.php?type=2")
        self.assertIn(b'name="upload_file_minidump"', body)
        self.assertIn(b"MDMP", body)
        self.assertNotIn(b"sentry[release]", body)

        server.signal(signal.SIGINT)
        self.assertEqual(server.finish()[0], 1, server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
