#!/usr/bin/env python3
"""The game server's loops end to end.

Runs the real QuovanServer with a Lua resource that busy-waits in its tick,
and checks what an operator sees: the loop threads, the hitch report, the
game-name guard, the tick histograms at /perf/ and the quit on SIGINT and
SIGTERM.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, wait_for_tcp_port, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"

STALL = """
Ostra.CreateThread(function()
	Ostra.Wait(300)
	local started = GetGameTimer()
	while GetGameTimer() - started < 200 do end
	print('stalled the tick')
end)
"""

LOOPS = ("svMain", "svNetwork", "svSync")


def thread_names(pid):
    names = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return names


def promtool():
    return shutil.which("promtool") or ("/usr/local/bin/promtool" if os.path.exists("/usr/local/bin/promtool") else None)


class GameServerLoopsTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-gameserver-"
    scratch_dir = SCRATCH_DIR

    def start(self, args=()):
        self.port = free_port()
        files = {
            "resources/stall/kymanifest.lua": MANIFEST,
            "resources/stall/server.lua": STALL,
            "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
            "resources/[managers]/sessionmanager-rdr3/kymanifest.lua": "ky_version 'cerulean'\ngame 'rdr3'\n",
            "server.cfg": 'endpoint_add_tcp "127.0.0.1:%d"\nensure stall\n' % self.port,
        }
        write_tree(self.cwd, files)
        self.server = Server(self.binary, list(args) + ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("Started resource stall"), self.server.output)
        # The TCP listen is only queued while its line runs, on a loop of its
        # own: a resource started after it says nothing of it.
        self.assertTrue(wait_for_tcp_port(self.port), self.server.output)

    def wait_until(self, condition, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.05)
        return False

    def perf(self):
        with urllib.request.urlopen("http://127.0.0.1:%d/perf/" % self.port, timeout=10) as response:
            return response.headers.get("Content-Type"), response.read().decode()

    def test_the_session_manager_of_the_game_starts_last(self):
        cases = [((), "sessionmanager", "sessionmanager-rdr3"),
                 (("+set", "gamename", "RDR3"), "sessionmanager-rdr3", "sessionmanager")]
        for args, started, other in cases:
            with self.subTest(args=args):
                self.start(args)
                self.assertTrue(self.server.wait_for_output("Started resource " + started + "\n"), self.server.output)
                self.assertNotIn("Started resource " + other + "\n", self.server.output)
                self.server.kill()

    def test_loops_tick_report_a_stall_guard_the_game_name_show_their_times_and_quit_on_sigint(self):
        self.start()
        pid = self.server.process.pid

        self.assertTrue(self.wait_until(lambda: all(name in thread_names(pid) for name in LOOPS)),
                        thread_names(pid))

        # The resource's tick stalls svMain for 200 ms: one hitch line, whose
        # interval covers the stall.
        self.assertTrue(self.server.wait_for_output("stalled the tick"), self.server.output)
        self.assertTrue(self.server.wait_for_output("server thread hitch warning"), self.server.output)
        interval = int(re.search(r"server thread hitch warning: timer interval of (\d+) milliseconds",
                                 self.server.output).group(1))
        self.assertGreaterEqual(interval, 200)
        self.assertNotIn("network thread hitch warning", self.server.output)

        # The game is fixed once the server runs.
        self.server.send("set gamename rdr3")
        self.assertTrue(self.server.wait_for_output("Reverted a `gamename` change. You can't change gamename "
                                                    "while the server is running!"), self.server.output)
        self.server.send("gamename")
        self.assertTrue(self.server.wait_for_output('"gamename" is "gta5"'), self.server.output)
        self.assertEqual(self.server.output.count("Reverted a `gamename` change"), 1)

        content_type, text = self.perf()
        self.assertTrue(content_type.startswith("text/plain"), content_type)
        self.assertIn("# TYPE tickTime histogram", text)
        for loop in LOOPS:
            count = re.search(r'^tickTime_count\{name="%s"\} (\d+)$' % loop, text, re.M)
            self.assertIsNotNone(count, text)
            self.assertGreater(int(count.group(1)), 0)
        # The stalled frame is in svMain's series above 0.1 s.
        above = re.search(r'^tickTime_bucket\{name="svMain",le="0.1"\} (\d+)$', text, re.M)
        total = re.search(r'^tickTime_count\{name="svMain"\} (\d+)$', text, re.M)
        self.assertLess(int(above.group(1)), int(total.group(1)))

        tool = promtool()
        if tool:
            check = subprocess.run([tool, "check", "metrics"], input=text.encode(), stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, timeout=30)
            report = check.stdout.decode()
            # 3 is lint only; the one lint allowed is the fixed camelCase name.
            self.assertIn(check.returncode, (0, 3), report)
            lints = [line for line in report.splitlines() if line.strip()]
            self.assertTrue(all("camelCase" in line or "snake_case" in line for line in lints), report)

        self.server.signal(signal.SIGINT)
        code, output = self.server.finish()
        self.assertIn("-> Quitting: SIGINT received", output)
        self.assertNotIn("PANIC", output)


    def test_sigterm_quits_in_order_as_sigint_does(self):
        # A service manager stops the server with SIGTERM first.
        self.start()
        self.assertTrue(self.wait_until(lambda: "svMain" in thread_names(self.server.process.pid)))
        self.server.signal(signal.SIGTERM)
        code, output = self.server.finish()
        self.assertIn("-> Quitting: SIGTERM received", output)
        self.assertEqual(code, 1, output)
        self.assertNotIn("PANIC", output)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
