#!/usr/bin/env python3
"""Monitor mode end to end.

Runs the real QuovanServer without "+exec" from a scratch server folder whose
copy of `ostra` holds a test `monitor` resource instead of the shipped one:
it prints a line on start, counts its ticks, runs the commands that the test
hands it through files, and prints every scan report as JSON.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, make_server_folder  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

MANIFEST = ("ky_version 'cerulean'\ngame 'common'\nlua54 'yes'\n"
            "server_scripts { 'function_reference.lua', 'server.lua' }\n")

TEST_MONITOR = r"""
print('test monitor started')

-- A start that goes on for a while and schedules threads all along: each
-- event handled here ends an entry into the runtime, which schedules the
-- threads made before it.
local busy = io.open('busy-start.txt')
if busy then
	local over = GetGameTimer() + tonumber(busy:read('l'))
	busy:close()
	AddEventHandler('busyStart', function() end)
	while GetGameTimer() < over do
		Ostra.CreateThread(function() end)
		TriggerEvent('busyStart')
	end
	print('busy start over')
end

local ticks = 0
Ostra.CreateThread(function()
	while true do
		ticks = ticks + 1
		if ticks % 20 == 0 then
			print(('ticks %d at %d'):format(ticks, GetGameTimer()))
		end
		-- A root named in this file is scanned once.
		local file = io.open('scan-root.txt')
		if file then
			local root = file:read('l')
			file:close()
			os.remove('scan-root.txt')
			ScanResourceRoot(root, FunctionReference(function(report)
				print('scan report ' .. json.encode(report))
			end))
		end
		Ostra.Wait(0)
	end
end)
"""


class MonitorModeTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-monitor-"
    scratch_dir = SCRATCH_DIR

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A copy of `ostra` of its own, whose `monitor` is the test's.
        bin_folder = os.path.dirname(cls.binary)
        ostra = os.path.join(bin_folder, "ostra")
        source = os.path.realpath(ostra)
        os.unlink(ostra)
        shutil.copytree(source, ostra)
        monitor = os.path.join(ostra, "system_resources", "monitor")
        # The shipped helper stays; the manifest and script are the test's.
        for name, text in (("kymanifest.lua", MANIFEST), ("server.lua", TEST_MONITOR)):
            with open(os.path.join(monitor, name), "w") as f:
                f.write(text)
        with open(os.path.join(ostra, "hello.cfg"), "w") as f:
            f.write("set from_ostra yes")
        cls.ostra = ostra

    def start(self, args=(), files=None):
        for name, text in (files or {}).items():
            path = os.path.join(self.cwd, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        server = Server(self.binary, list(args), self.cwd)
        self.servers.append(server)
        self.server = server
        self.assertTrue(server.wait_for_output("test monitor started"), server.output)
        return server

    def wait_for(self, text, timeout=20.0):
        self.assertTrue(self.server.wait_for_output(text, timeout), self.server.output)

    def stop(self):
        self.server.process.send_signal(signal.SIGTERM)
        code, output = self.server.finish()
        self.assertEqual(code, 128 + signal.SIGTERM, output)
        return output

    def variable(self, name):
        """Reads a variable through the console's own report of it."""
        return re.search(r"^\[\s*cmd\] .*?" + re.escape(name) + r"\b.*$", self.server.output, re.M)

    # --- start-up ---------------------------------------------------------

    def test_without_arguments_it_loads_monitor_and_ticks_it_20_times_a_second(self):
        self.start()
        self.wait_for("ticks 60 at")
        output = self.stop()
        self.assertIn("The administration mode: the administration resource", output)
        ticks = [(int(a), int(b)) for a, b in re.findall(r"ticks (\d+) at (\d+)", output)]
        (first_ticks, first_time), (last_ticks, last_time) = ticks[0], ticks[-1]
        rate = (last_ticks - first_ticks) * 1000.0 / (last_time - first_time)
        self.assertGreater(rate, 15, ticks)
        self.assertLess(rate, 22, ticks)
        self.assertNotIn("Exited. Press any key", output)

    def test_set_pairs_come_first_commands_after_the_start_and_the_autoexec_last(self):
        shown = ["a", "c", "order", "from_ostra", "monitorMode", "version", "serverRoot", "ostra_root", "ostra_dir"]
        files = {
            # The last line, without a line feed of its own, sets a setting
            # of the main mode only.
            "monitor_autoexec.cfg": "set order autoexec\nexec ostra:/hello.cfg\n" + "\n".join(shown) +
                                    "\nsv_httpHandlerConnectionTimeoutSeconds 5",
        }
        self.start(["+set", "a", "b", "+set", "c", "d", "+set", "order", "setpair", "+no_such_command", "x",
                    "+order"], files)
        self.wait_for("No such command sv_httpHandlerConnectionTimeoutSeconds.")
        output = self.stop()

        self.assertLess(output.index("test monitor started"), output.index("No such command no_such_command."))
        values = re.findall(r'"(\w+)" is "(.*)"', output)
        # The command-line command saw the pair's value; the autoexec came later.
        self.assertEqual(values[0], ("order", "setpair"))
        seen = dict(values[1:])
        self.assertEqual(seen["a"], "b")
        self.assertEqual(seen["c"], "d")
        self.assertEqual(seen["order"], "autoexec")
        self.assertEqual(seen["from_ostra"], "yes")
        self.assertEqual(seen["monitorMode"], "true")
        self.assertTrue(seen["version"])
        self.assertEqual(seen["serverRoot"], os.path.realpath(self.cwd))
        root = os.path.dirname(self.binary) + "/"
        self.assertEqual(seen["ostra_root"], root)
        self.assertEqual(seen["ostra_dir"], root + "ostra")

    def test_a_signal_while_the_start_still_runs_scripts_ends_with_the_signals_code(self):
        # The exit runs on svMain while the first thread is still in the
        # monitor's start, scheduling threads on the script host's statics.
        self.start(files={"busy-start.txt": "5000"})
        output = self.stop()
        self.assertNotIn("busy start over", output)

    def test_an_install_folder_with_percent_hash_and_blank_in_its_name_still_loads_monitor(self):
        parent = os.path.join(self.cwd, "quovan 100% #1")
        os.mkdir(parent)
        binary = make_server_folder(BIN_DIR, parent, {})
        ostra = os.path.join(os.path.dirname(binary), "ostra")
        os.unlink(ostra)
        shutil.copytree(self.ostra, ostra)
        server = Server(binary, [], self.cwd)
        self.servers.append(server)
        self.server = server
        self.wait_for("test monitor started")
        self.stop()

    def test_a_missing_monitor_ends_the_start_naming_its_folder(self):
        monitor = os.path.join(self.ostra, "system_resources", "monitor")
        os.rename(monitor, monitor + ".away")
        try:
            server = Server(self.binary, [], self.cwd)
            self.servers.append(server)
            code, output = server.finish()
        finally:
            os.rename(monitor + ".away", monitor)
        self.assertEqual(code, 1, output)
        self.assertIn("Could not load the administration resource monitor from " +
                      os.path.join(self.ostra, "system_resources") + "/.", output)

    # --- listening --------------------------------------------------------

    def listening_ports(self):
        text = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True).stdout
        pid = "pid=%d," % self.server.process.pid
        # The developer console port is the shared ring owner's in every
        # mode, whichever server on the machine holds the ring: not the game's.
        return [line for line in text.splitlines() if pid in line and ":29100 " not in line]

    def test_nothing_listens_until_an_endpoint_is_added(self):
        port = free_port()
        self.start()
        self.wait_for("ticks 20 at")
        self.assertEqual(self.listening_ports(), [])
        self.stop()

        self.start(files={"monitor_autoexec.cfg": "endpoint_add_tcp 127.0.0.1:%d\n" % port})
        deadline = time.monotonic() + 20
        while not self.listening_ports() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(self.listening_ports()), 1, self.server.output)
        answer = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                                 "http://127.0.0.1:%d/nothing-here" % port], capture_output=True, text=True)
        self.assertEqual(answer.stdout, "404", answer.stderr)
        self.stop()

    # --- scans ------------------------------------------------------------

    def scan(self, root):
        before = self.server.output.count("scan report ")
        # Renamed into place: the script polls for the file every tick, and
        # would otherwise read it created but still empty.
        with open(os.path.join(self.cwd, "scan-root.txt.part"), "w") as f:
            f.write(root + "\n")
        os.replace(os.path.join(self.cwd, "scan-root.txt.part"), os.path.join(self.cwd, "scan-root.txt"))
        deadline = time.monotonic() + 20
        while self.server.output.count("scan report ") == before and time.monotonic() < deadline:
            time.sleep(0.02)
        reports = re.findall(r"scan report (.*)", self.server.output)
        self.assertGreater(len(reports), before, self.server.output)
        return json.loads(reports[before])

    def test_a_scan_reports_what_the_fixture_holds(self):
        fixture = {
            "tree/alpha/kymanifest.lua": "ky_version 'cerulean'\ngame 'common'\n",
            "tree/[cat]/Beta/kymanifest.lua": "ky_version 'cerulean'\ngame 'common'\nauthor 'a'\nauthor 'b'\n",
            "tree/[cat]/alpha/kymanifest.lua": "ky_version 'cerulean'\ngame 'common'\n",
            "tree/[cat]/kymanifest.lua": "ky_version 'cerulean'\n",
            "tree/empty/readme.txt": "no manifest here\n",
            "tree/old/__resource.lua": "resource_manifest_version '44febabe-d386-4d18-afbe-5e627f4af937'\n",
        }
        self.start(files=fixture)
        report = self.scan(os.path.join(self.cwd, "tree"))
        self.stop()

        root = os.path.join(os.path.realpath(self.cwd), "tree")
        self.assertEqual((report["newResources"], report["updatedResources"], report["reloadedResources"]), (4, 0, 0))
        self.assertEqual(sorted(report["resources"]), ["Beta", "alpha", "old"])
        beta = report["resources"]["Beta"]
        self.assertEqual(beta["path"], os.path.join(root, "[cat]", "Beta"))
        self.assertEqual(beta["metadata"]["author"], ["a", "b"])
        self.assertEqual(report["resources"]["old"]["metadata"]["resource_manifest_version"],
                         ["44febabe-d386-4d18-afbe-5e627f4af937"])

        messages = {m["identifier"]: m for m in report["messages"]}
        self.assertEqual(sorted(messages),
                         ["category_manifest", "duplicate_resource", "no_manifest", "outdated_manifest"])
        self.assertEqual(messages["no_manifest"]["resource"], "empty")
        self.assertEqual(messages["outdated_manifest"]["resource"], "old")
        self.assertEqual(messages["category_manifest"]["args"], ["[cat]"])
        used, duplicate = messages["duplicate_resource"]["args"]
        # The report keeps the folder the scan used.
        self.assertEqual(report["resources"]["alpha"]["path"], used)
        self.assertNotEqual(used, duplicate)
        for message in report["messages"]:
            self.assertEqual(message["type"], "warning", message)
            self.assertTrue(message["message"], message)

    def test_an_empty_folder_gives_an_empty_report(self):
        self.start(files={"void/.keep": ""})
        os.remove(os.path.join(self.cwd, "void", ".keep"))
        report = self.scan(os.path.join(self.cwd, "void"))
        self.stop()
        self.assertEqual((report["newResources"], report["updatedResources"], report["reloadedResources"]), (0, 0, 0))
        self.assertFalse(report["resources"])
        self.assertFalse(report["messages"])

    # --- the exit message -------------------------------------------------

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.tmux_socket] + list(args), capture_output=True, text=True)

    def pane_text(self):
        return self.tmux("capture-pane", "-p", "-t", "monitor", "-S", "-200").stdout

    def wait_in_pane(self, text):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if text in self.pane_text():
                return
            time.sleep(0.05)
        self.fail("%r never appeared in the pane:\n%s" % (text, self.pane_text()))

    def wait_gone(self, pid):
        deadline = time.monotonic() + 20
        while os.path.exists("/proc/%d" % pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        return not os.path.exists("/proc/%d" % pid)

    def start_in_tmux(self, command):
        self.tmux_socket = os.path.join(self.cwd, "tmux.sock")
        self.addCleanup(lambda: self.tmux("kill-server"))
        result = self.tmux("new-session", "-d", "-s", "monitor", "-x", "160", "-y", "50", "-c", self.cwd, command)
        self.assertEqual(result.returncode, 0, result.stderr)
        return int(self.tmux("list-panes", "-t", "monitor", "-F", "#{pane_pid}").stdout.split()[0])

    def test_in_a_console_of_its_own_sigterm_shows_the_exit_message_and_waits_for_a_key(self):
        pid = self.start_in_tmux("exec " + self.binary)
        self.wait_in_pane("test monitor started")
        os.kill(pid, signal.SIGTERM)
        self.wait_in_pane("Exited. Press any key to continue.")
        # It waits: still there a while later.
        self.assertFalse(self.wait_gone_within(pid, 0.5))
        self.tmux("send-keys", "-t", "monitor", "x")
        self.assertTrue(self.wait_gone(pid))

    def test_started_from_a_shell_it_exits_without_the_message(self):
        shell = self.start_in_tmux("sh -c '%s; echo server-ended; sleep 30'" % self.binary)
        self.wait_in_pane("test monitor started")
        with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
            server = int(f.read().split()[0])
        os.kill(server, signal.SIGTERM)
        self.wait_in_pane("server-ended")
        self.assertNotIn("Exited. Press any key", self.pane_text())

    def wait_gone_within(self, pid, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not os.path.exists("/proc/%d" % pid):
                return True
            time.sleep(0.05)
        return False


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
