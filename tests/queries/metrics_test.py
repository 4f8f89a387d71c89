#!/usr/bin/env python3
"""/perf/ as a Prometheus server scrapes it, end to end.

Its text passes `promtool check metrics` (the one lint it keeps is the loops'
histogram's name, `tickTime`, which the server has always served), and each
family counts what happened: a stock ENet player joined and another only
admitted, an event from the player and the answer sent back, stored values
written, script HTTP requests answered, failed, cut off and cancelled.
"""

import http.server
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest

import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, wait_for, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import GameClient, initconnect, joaat  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

SECRET = "metrics-secret"
PROBE = """
RegisterNetEvent('metrics:ping')
AddEventHandler('metrics:ping', function()
	TriggerClientEvent('metrics:pong', source)
end)
RegisterCommand('kvpwrites', function(_, args)
	for i = 1, tonumber(args[1]) do
		SetResourceKvp('key' .. i, 'value')
	end
	print('kvp written')
end, true)
RegisterCommand('httpget', function(_, args)
	PerformHttpRequest(args[1], function(status)
		print('http done ' .. tostring(status))
	end)
	print('http sent')
end, true)
print('probe ready')
"""
MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
TREE = {
    "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
    "resources/probe/kymanifest.lua": MANIFEST,
    "resources/probe/server.lua": PROBE,
}
# The one lint the text keeps: the loops' histogram has had that name always.
KEPT_LINT = "tickTime metric names should be written in 'snake_case' not 'camelCase'"
SAMPLE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[^}]*\})? (\S+)$')


def server_event(name, payload):
    """A msgServerEvent as docs/protocol.md lays it out."""
    text = name.encode() + b"\0"
    return joaat("msgServerEvent").to_bytes(4, "little") + len(text).to_bytes(2, "little") + text + payload


class Site(http.server.BaseHTTPRequestHandler):
    """/small answers at once, /large sends more than a script may take,
    /never holds the request until the test ends."""
    release = threading.Event()

    def do_GET(self):
        if self.path == "/never":
            Site.release.wait(60)
            return
        body = b"x" * (17 * 1024 * 1024) if self.path == "/large" else b"ok"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass

    def log_message(self, *args):
        pass


class MetricsTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-metrics-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        self.port = free_port()
        write_tree(self.cwd, TREE)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write('endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\nset sv_secret "%s"\n'
                    "ensure probe\n" % (self.port, self.port, SECRET))
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("probe ready"), self.server.output)
        self.assertTrue(wait_for_tcp_port(self.port), self.server.output)

    def scrape(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(b"GET /perf/ HTTP/1.0\r\nConnection: close\r\n\r\n")
            data = b""
            while chunk := s.recv(65536):
                data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        self.assertIn(b" 200 ", head.split(b"\r\n")[0], head)
        self.assertIn(b"text/plain; version=0.0.4", head)
        return body.decode()

    def samples(self):
        """{name or name{labels}: value} of one scrape."""
        values = {}
        for line in self.scrape().splitlines():
            match = SAMPLE.match(line)
            if match and not line.startswith("#"):
                values[match.group(1) + (match.group(2) or "")] = float(match.group(3))
        return values

    def value_once(self, key, holds, timeout=20.0):
        found = wait_for(lambda: (lambda v: v if v is not None and holds(v) else None)(self.samples().get(key)),
                         timeout)
        self.assertIsNotNone(found, "%s: %s" % (key, self.samples().get(key)))
        return found

    def test_promtool_takes_the_text_and_every_family_is_there(self):
        promtool = shutil.which("promtool") or "/usr/local/bin/promtool"
        self.assertTrue(os.access(promtool, os.X_OK), "promtool is missing: run tools/install-deps.sh")
        text = self.scrape()
        checked = subprocess.run([promtool, "check", "metrics"], input=text.encode(), capture_output=True, timeout=60)
        problems = [line for line in (checked.stdout + checked.stderr).decode().splitlines() if line.strip()]
        self.assertEqual(problems, [KEPT_LINT], text)

        values = self.samples()
        for gauge in ("quovan_players_connected", "quovan_players_connecting", "process_resident_memory_bytes",
                      "process_start_time_seconds", "quovan_uptime_seconds", "quovan_resources_started"):
            self.assertIn("# TYPE %s gauge\n" % gauge, text)
        for counter in ("quovan_events_received_total", "quovan_events_sent_total",
                        "quovan_stored_value_writes_total", "quovan_script_http_requests_total",
                        "quovan_webstore_fetches_total"):
            self.assertIn("# TYPE %s counter\n" % counter, text)
        for outcome in ("answered", "failed", "too_large", "not_sent", "cancelled"):
            self.assertIn('quovan_script_http_requests_total{outcome="%s"}' % outcome, values)
        for outcome in ("accepted", "refused_secret", "unreachable", "refused"):
            self.assertEqual(values['quovan_webstore_fetches_total{outcome="%s"}' % outcome], 0)
        # sessionmanager and the probe.
        self.assertEqual(values["quovan_resources_started"], 2)
        self.assertGreater(values["process_resident_memory_bytes"], 10 * 1024 * 1024)
        self.assertLess(abs(values["process_start_time_seconds"] - time.time()), 120)
        uptime = values["quovan_uptime_seconds"]
        self.value_once("quovan_uptime_seconds", lambda v: v > uptime)

    def test_players_events_stored_values_and_script_requests_are_counted(self):
        values = self.samples()
        self.assertEqual(values["quovan_players_connected"], 0)
        self.assertEqual(values["quovan_players_connecting"], 0)

        ann = GameClient(self.port, self.port, SECRET, "1001", "ann", b"").connect()
        self.addCleanup(ann.close)
        # Admitted over HTTP only: connecting until it joins or times out.
        self.assertIn("token", initconnect(self.port, SECRET, "1002", "bob")[-1])
        self.value_once("quovan_players_connected", lambda v: v == 1)
        self.value_once("quovan_players_connecting", lambda v: v == 1)

        before = self.samples()
        ann.send_raw(server_event("metrics:ping", msgpack.packb([])), channel=1)
        self.assertTrue(ann.wait_for_message("msgNetEvent"), self.server.output)
        self.value_once("quovan_events_received_total", lambda v: v == before["quovan_events_received_total"] + 1)
        self.value_once("quovan_events_sent_total", lambda v: v >= before["quovan_events_sent_total"] + 1)

        self.server.send("kvpwrites 25")
        self.assertTrue(self.server.wait_for_output("kvp written"), self.server.output)
        self.value_once("quovan_stored_value_writes_total",
                        lambda v: v >= before["quovan_stored_value_writes_total"] + 25)

        site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
        site.daemon_threads = True
        threading.Thread(target=site.serve_forever, daemon=True).start()
        self.addCleanup(site.server_close)
        self.addCleanup(site.shutdown)
        self.addCleanup(Site.release.set)
        base = "http://127.0.0.1:%d" % site.server_address[1]
        self.server.send("httpget %s/small" % base)
        self.server.send("httpget http://127.0.0.1:%d/closed" % free_port())
        self.server.send("httpget %s/large" % base)
        for outcome in ("answered", "failed", "too_large"):
            self.value_once('quovan_script_http_requests_total{outcome="%s"}' % outcome, lambda v: v == 1)

        # A request still out when its resource stops is counted as
        # cancelled, and never again when it ends.
        self.server.send("httpget %s/never" % base)
        self.assertTrue(wait_for(lambda: self.server.output.count("http sent") == 4), self.server.output)
        self.server.send("stop probe")
        self.value_once('quovan_script_http_requests_total{outcome="cancelled"}', lambda v: v == 1)
        self.value_once("quovan_resources_started", lambda v: v == 1)
        Site.release.set()
        time.sleep(0.5)
        values = self.samples()
        self.assertEqual([values['quovan_script_http_requests_total{outcome="%s"}' % o]
                          for o in ("answered", "failed", "too_large", "not_sent", "cancelled")], [1, 1, 1, 0, 1])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
