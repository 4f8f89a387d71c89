#!/usr/bin/env python3
"""The developer console bridge end to end.

Two real servers share one console ring; the one that owns it serves port
29100, where the test's own developer console (console_client.mjs, Node)
attaches with the tag protocol, and curl and speedscope read the profile
route. The port is fixed, so the test re-runs itself in private user, mount
and network namespaces (`unshare -rmn`) with a tmpfs of its own on /dev/shm
and only `lo` up: nothing touches the machine's port or shared memory.
"""

import json
import os
import queue
import re
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, run_in_own_namespaces, wait_for_tcp_port  # noqa: E402
from trace_viewer import open_in_speedscope  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
INSIDE = "CONBRIDGE_TEST_NAMESPACE"
PORT = 29100
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "console_client.mjs")
DEVTOOLS_LINK = ("https://devtools.invalid/serve_rev/@0/inspector.html"
                 "?loadTimelineFromURL=http://127.0.0.1:29100/profileData.json")

MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
ADDS_COMMAND = """
RegisterCommand('cb_added', function() print('cb_added ran') end, false)
print('cbres ready')
"""


class ConsoleClient:
    """The Node console: `send` a line, `wait_for` a received message."""

    def __init__(self):
        self.process = subprocess.Popen(["node", CLIENT, "127.0.0.1", str(PORT)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.messages = []
        self.arrived = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_for(lambda m: m["tag"] == "connected")

    def _read(self):
        for line in self.process.stdout:
            self.arrived.put(json.loads(line))

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait_for(self, matches, timeout=20.0):
        """The first message since the start that matches, waiting for it."""
        deadline = time.monotonic() + timeout
        while True:
            found = next((m for m in self.messages if matches(m)), None)
            if found:
                return found
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no such message; received: %r" % self.messages[-20:])
            try:
                self.messages.append(self.arrived.get(timeout=left))
            except queue.Empty:
                pass

    def printed(self, text, timeout=20.0):
        return self.wait_for(lambda m: m["tag"] == "PRNT" and text in m["text"], timeout)

    def tags(self, tag):
        return [m for m in self.messages if m["tag"] == tag]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=20)


def listeners():
    """The listening addresses on the bridge's port."""
    shown = subprocess.run(["ss", "-ltnH"], capture_output=True, text=True, check=True).stdout
    return [fields[3] for fields in (line.split() for line in shown.splitlines()) if fields[3].endswith(":%d" % PORT)]


def connections():
    shown = subprocess.run(["ss", "-tnH", "state", "established"], capture_output=True, text=True, check=True).stdout
    return [line for line in shown.splitlines() if ":%d " % PORT in line + " "]


def curl(path):
    done = subprocess.run(["curl", "-s", "-i", "--max-time", "10", "http://127.0.0.1:%d%s" % (PORT, path)],
                          capture_output=True, check=True)
    head, _, body = done.stdout.partition(b"\r\n\r\n")
    lines = head.decode().split("\r\n")
    headers = {k.lower(): v for k, _, v in (line.partition(": ") for line in lines[1:])}
    return int(lines[0].split()[1]), headers, body.decode()


def wait_until(condition, timeout=20.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class ConsoleBridgeTest(ServerTestCase):
    bin_dir = BIN_DIR
    # The switch counts anywhere in the command line, the binary's path included.
    scratch_prefix = "quovan-devconsole-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        for relative, text in {"resources/cbres/kymanifest.lua": MANIFEST,
                               "resources/cbres/server.lua": ADDS_COMMAND,
                               "server.cfg": "",
                               "stub/xdg-open": '#!/bin/sh\nprintf "%s\\n" "$#" "$1" >> "$OPENED"\n'}.items():
            path = os.path.join(self.cwd, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        os.chmod(os.path.join(self.cwd, "stub/xdg-open"), 0o755)
        self.opened = os.path.join(self.cwd, "opened.txt")
        self.env = dict(os.environ, PATH=os.path.join(self.cwd, "stub") + ":" + os.environ["PATH"],
                        DISPLAY=":7", OPENED=self.opened)
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            if client.process.poll() is None:
                client.process.kill()
        super().tearDown()

    def start(self, *args):
        server = Server(self.binary, list(args) + ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE,
                        env=self.env)
        self.servers.append(server)
        return server

    def typed(self, server, command, printed):
        server.send(command)
        self.assertTrue(server.wait_for_output(printed), server.output)

    def read_opened(self):
        with open(self.opened) as f:
            return f.read()

    def client(self):
        client = ConsoleClient()
        self.clients.append(client)
        return client

    def test_two_servers_one_console(self):
        owner = self.start("+set", "rcon_password", "hunter2", "+set", "sv_hostname", "first")
        self.assertTrue(wait_for_tcp_port(PORT), owner.output)
        self.typed(owner, "marker_owner_up", "No such command marker_owner_up.")
        feeder = self.start("+set", "sv_hostname", "my-conbridge-box")
        self.typed(feeder, "marker_feeder_up", "No such command marker_feeder_up.")
        self.assertEqual(listeners(), ["127.0.0.1:%d" % PORT])

        # Registration: the process, the channels, every command name; then the
        # lines of both servers with their channels.
        first = self.client()
        first.send("ppcr")
        ainf = first.wait_for(lambda m: m["tag"] == "AINF")
        self.assertIn("+set rcon_password ******** +set sv_hostname first +exec server.cfg", ainf["commandLine"])
        self.assertNotIn("hunter2", ainf["commandLine"])
        channels = first.wait_for(lambda m: m["tag"] == "CHAN")["channels"]
        self.assertEqual(channels[:1], ["Any"])
        self.assertIn("font-renderer", channels)
        owner.send("marker_from_owner")
        self.assertEqual(first.printed("No such command marker_from_owner.")["channel"], "cmd")
        names = [m["name"] for m in first.tags("CVAR")]
        self.assertEqual(names, sorted(set(names)))
        self.assertTrue({"add_ace", "profiler", "set"} <= set(names), names)
        feeder.send("marker_from_feeder")
        self.assertEqual(first.printed("No such command marker_from_feeder.")["channel"], "cmd")

        # A second console gets every name too; its registration and a
        # command come in one write.
        second = self.client()
        second.send("ppcr+cmnd marker_coalesced")
        self.assertTrue(owner.wait_for_output("No such command marker_coalesced."), owner.output)
        second.wait_for(lambda m: m["tag"] == "CHAN")
        owner.send("marker_second")
        second.printed("No such command marker_second.")
        self.assertEqual([m["name"] for m in second.tags("CVAR")], names)

        # A command registered later reaches both consoles, once each.
        self.typed(owner, "ensure cbres", "cbres ready")
        owner.send("marker_after_add")
        for console in (first, second):
            console.printed("No such command marker_after_add.")
            self.assertEqual([m["name"] for m in console.tags("CVAR")].count("cb_added"), 1)

        # A console that reconnects gets every name again, cb_added with them;
        # a command split over several writes runs whole.
        first.close()
        again = self.client()
        again.send("ppcr")
        again.send("split marker_split")
        self.assertTrue(owner.wait_for_output("No such command marker_split."), owner.output)
        again.printed("No such command marker_split.")
        self.assertEqual(set(m["name"] for m in again.tags("CVAR")), set(names) | {"cb_added"})
        again.close()

        # Commands run with the console's grants only, until add_ace grants more.
        second.send("cmnd test_ace builtin.everyone command.zz")
        self.assertTrue(owner.wait_for_output("Access denied for command test_ace."), owner.output)
        owner.send("add_ace system.extConsole command.test_ace allow")
        self.typed(owner, "marker_granted", "No such command marker_granted.")
        second.send("cmnd test_ace builtin.everyone command.zz")
        self.assertTrue(owner.wait_for_output("builtin.everyone -> command.zz = false"), owner.output)

        # The profile route before and after a view, and the link opened.
        status, headers, body = curl("/profileData.json")
        self.assertEqual((status, headers.get("access-control-allow-origin"), body), (200, "*", "null"))
        for path in ("/profiledata.json", "/profileData.json?x=1", "/"):
            status, headers, body = curl(path)
            self.assertEqual((status, body), (404, "Route %s not found." % path))
            self.assertNotIn("access-control-allow-origin", headers)
        self.typed(owner, "profiler record 5", "Stopped the recording")
        self.typed(owner, "profiler view", "Building profile results")
        self.assertTrue(wait_until(lambda: os.path.exists(self.opened)), owner.output)
        self.assertTrue(wait_until(lambda: self.read_opened().count("\n") >= 2))
        self.assertEqual(self.read_opened().splitlines(), ["1", DEVTOOLS_LINK])
        status, headers, body = curl("/profileData.json")
        self.assertEqual((status, headers.get("access-control-allow-origin")), (200, "*"))
        self.assertIn("traceEvents", json.loads(body))
        shown = open_in_speedscope("http://127.0.0.1:%d/profileData.json" % PORT)
        self.assertEqual(shown["errors"], [])
        self.assertTrue(shown["profiles"], shown)
        second.close()

        # The owner gone, the next server takes the ring; "-conbridge" anywhere
        # in its command line opens every interface.
        owner.kill()
        self.assertTrue(wait_until(lambda: not listeners()), listeners())
        successor = self.start("-conbridge")
        self.assertTrue(wait_until(lambda: listeners() == ["0.0.0.0:%d" % PORT]), listeners())
        third = self.client()
        third.send("ppcr")
        self.assertIn("-conbridge", third.wait_for(lambda m: m["tag"] == "AINF")["commandLine"])
        feeder.send("marker_after_takeover")
        third.printed("No such command marker_after_takeover.")
        third.send("cmnd quit")
        code, output = successor.finish()
        self.assertEqual(code, 1, output)
        self.assertIn("Quitting: Quit command executed.", output)


def main():
    run_in_own_namespaces(INSIDE)
    unittest.main(argv=[sys.argv[0]])


if __name__ == "__main__":
    main()
