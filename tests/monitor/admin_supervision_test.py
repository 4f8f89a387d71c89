#!/usr/bin/env python3
"""The game server the administration resource runs as its child, end to
end: one killed with SIGKILL is back within 10 s; one that fails at start
is started again after 5 s, then 10 s, then 20 s (never faster) and is
called a crash loop; Stop quits it with the reason and it stays stopped;
Start and Restart; a server an earlier monitor left running is stopped
before the new monitor starts its own; and SIGTERM to the monitor alone
(what `systemctl stop` of a monitor service sends) stops its server as Stop
does, then the monitor."""

import os
import signal
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from admin_support import AdminTestCase, game_config  # noqa: E402
from harness import process_running, wait_for  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]


class AdminSupervisionTest(AdminTestCase):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR

    def test_a_server_killed_with_sigkill_is_back_within_10_seconds(self):
        self.start_monitor()
        client = self.logged_in_client()
        first = client.wait_for_state("running")
        os.kill(first["pid"], signal.SIGKILL)
        killed_at = time.monotonic()
        crashed = client.wait_for_state("crashed", 10)
        self.assertIsNotNone(crashed, client.server())
        self.assertEqual(crashed["lastExit"]["signal"], "SIGKILL")
        self.assertEqual(crashed["restartAt"] - crashed["lastExit"]["at"], 5000)
        # Back: a new server process within 10 s (which then gets ready).
        back = wait_for(lambda: (lambda s: s if s["pid"] not in (None, first["pid"]) else None)(client.server()), 10)
        self.assertIsNotNone(back, client.server())
        self.assertLess(time.monotonic() - killed_at, 10.0)
        self.assertIn(back["state"], ("starting", "running"))
        self.assertTrue(process_running(back["pid"]))
        self.assertEqual(client.wait_for_state("running")["pid"], back["pid"])
        self.assertTrue(self.monitor.wait_for_output("ended without being asked (killed by SIGKILL", 10),
                        self.monitor.output)

    def test_a_server_that_fails_at_start_is_not_restarted_faster_than_the_back_off(self):
        # The game server's UDP port is taken: it ends at once, each time.
        taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        taken.bind(("127.0.0.1", self.game_port))
        self.addCleanup(taken.close)
        self.start_monitor(wait_for_text="Starting the server")
        client = self.logged_in_client()
        exits = []

        def next_exit():
            status = client.server()
            last = status["lastExit"]
            if status["state"] == "crashed" and last and (not exits or last["at"] != exits[-1][0]["at"]):
                exits.append((last, status["restartAt"], status["crashLoop"]))
                return True
            return False

        for _ in range(3):
            self.assertTrue(wait_for(next_exit, 40), (exits, self.monitor.output[-3000:]))
        delays = [restart_at - last["at"] for last, restart_at, _ in exits]
        self.assertEqual(delays, [5000, 10000, 20000])
        gaps = [exits[i + 1][0]["at"] - exits[i][0]["at"] for i in range(2)]
        self.assertGreaterEqual(gaps[0], 5000, exits)
        self.assertGreaterEqual(gaps[1], 10000, exits)
        self.assertEqual([loop for _, _, loop in exits], [False, False, True])
        self.assertTrue(self.monitor.wait_for_output("(it keeps failing: crash loop)", 10), self.monitor.output)

        # Stopped while it waits, it waits no more; started by hand once the
        # port is free, it runs, and the back-off starts over.
        client.ok("POST", "/api/server", {"action": "stop"})
        stopped = client.server()
        self.assertEqual(stopped["state"], "stopped")
        self.assertIsNone(stopped["restartAt"])
        taken.close()
        client.ok("POST", "/api/server", {"action": "start"})
        running = client.wait_for_state("running")
        self.assertIsNotNone(running, self.monitor.output[-3000:])
        self.assertFalse(running["crashLoop"])

    def test_stop_quits_with_the_reason_and_the_server_stays_stopped_until_started(self):
        self.start_monitor()
        client = self.logged_in_client()
        first = client.wait_for_state("running")
        client.ok("POST", "/api/server", {"action": "stop", "reason": "Maintenance at noon"})
        stopped = client.wait_for_state("stopped")
        self.assertIsNotNone(stopped, client.server())
        self.assertIsNone(stopped["lastExit"]["signal"])
        self.assertIsNone(stopped["restartAt"])
        self.assertIsNone(stopped["pid"])
        self.assertFalse(process_running(first["pid"]))
        self.assertTrue(any("Maintenance at noon" in line["text"] and line["source"] == "server"
                            for line in client.console_lines()), client.console_lines()[-10:])
        self.assertTrue(self.monitor.wait_for_output("ada stopped the server: Maintenance at noon", 10),
                        self.monitor.output)
        self.assertEqual(client.post("/api/server", {"action": "stop"}).status, 409)

        client.ok("POST", "/api/server", {"action": "start"})
        second = client.wait_for_state("running")
        self.assertNotEqual(second["pid"], first["pid"])
        client.ok("POST", "/api/server", {"action": "restart", "reason": "New settings"})
        third = wait_for(lambda: (lambda s: s if s["state"] == "running" and s["pid"] != second["pid"] else None)(
            client.server()), 30)
        self.assertIsNotNone(third, client.server())
        self.assertFalse(process_running(second["pid"]))

    def test_quit_typed_at_the_console_stops_the_server_for_good(self):
        self.start_monitor()
        client = self.logged_in_client()
        client.ok("POST", "/api/console", {"command": "quit \"typed\""})
        stopped = client.wait_for_state("stopped")
        self.assertIsNotNone(stopped, client.server())
        self.assertIsNone(stopped["restartAt"])

    def test_sigterm_to_the_monitor_stops_its_server_first_then_the_monitor(self):
        self.start_monitor()
        client = self.logged_in_client()
        server = client.wait_for_state("running")["pid"]
        self.monitor.signal(signal.SIGTERM)
        code, output = self.monitor.finish(80)
        self.assertEqual(code, 128 + signal.SIGTERM, output[-3000:])
        self.assertFalse(process_running(server), "the game server outlived its monitor")
        self.assertIn("Stopping: the game server first", output)
        stopped = output.index("The server stopped (exit status")
        self.assertLess(output.index("The monitor is stopping: the game server stops first."), stopped)
        self.assertFalse(os.path.exists(os.path.join(self.cwd, "monitor-server.pid")))

    def test_a_second_sigterm_ends_the_monitor_at_once_and_the_next_one_cleans_up(self):
        self.start_monitor()
        client = self.logged_in_client()
        server = client.wait_for_state("running")["pid"]
        # The server ignores its quit: its input is held by a command that
        # never returns.
        client.ok("POST", "/api/console", {"command": "wait 600000"})
        self.monitor.signal(signal.SIGTERM)
        self.assertTrue(self.monitor.wait_for_output("Stopping: the game server first", 10), self.monitor.output)
        self.monitor.signal(signal.SIGTERM)
        code, output = self.monitor.finish(20)
        self.assertEqual(code, 128 + signal.SIGTERM, output[-3000:])
        self.assertTrue(process_running(server))
        self.start_monitor()
        self.assertTrue(self.monitor.wait_for_output("still runs (pid %d); stopping it." % server, 10), self.monitor.output)
        self.assertFalse(process_running(server))

    def test_a_server_an_earlier_monitor_left_running_is_stopped_before_the_new_one_starts(self):
        self.start_monitor()
        client = self.logged_in_client()
        left = client.wait_for_state("running")["pid"]
        self.monitor.kill()
        self.assertTrue(process_running(left))

        self.start_monitor()
        self.assertTrue(self.monitor.wait_for_output("still runs (pid %d); stopping it." % left, 10),
                        self.monitor.output)
        self.assertFalse(process_running(left))
        # Sessions end with the monitor; the administrator is kept.
        self.assertEqual(client.get("/api/server").status, 401)
        self.assertEqual(client.post("/api/login", {"name": "ada", "password": "correct horse"}).status, 200)
        self.assertIsNotNone(client.wait_for_state("running"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
