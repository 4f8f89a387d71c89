#!/usr/bin/env python3
"""The webstore integration end to end, against a store written here on
loopback (Python's http.server) and the real server.

- Due commands run at once with their placeholders filled, a buyer's name
  with ';' refuses its command, `system.webstore` is narrowed by add_ace,
  a delayed command waits its delay, an online-only command waits until a
  stock ENet player with that identifier joins, and the store is told
  what ran.
- A server killed with SIGKILL between running a command and the store
  accepting the report does not run it again after a restart, also while
  the store keeps listing it.
- A refused secret, an unreachable store, a 503, a store that never
  answers, a malformed and an oversized answer: each one line, nothing
  run, the console and the players' connection undisturbed.
- The secret reaches the store and no console output, status document or
  script.
"""

import http.server
import json
import os
import subprocess
import sys
import threading
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from game_client import GameClient  # noqa: E402
from harness import Server, ServerTestCase, free_port, lines_on, wait_for, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

TICKET_SECRET = "webstore-ticket-secret"
STORE_SECRET = "ws-Secret-7f3a9c41"

PROBE_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
# Each run of a command prints its arguments, so that their boundaries show.
PROBE = r"""
RegisterCommand('wsprobe', function(_, args) print('probe ' .. table.concat(args, '|')) end, false)
print('secret ' .. GetConvar('sv_webstoreSecret', 'hidden'))
print('ready')
"""


class Store:
    """A webstore on loopback. GET {prefix}/queue answers the queue, DELETE
    takes a report; other prefixes stand for faults. Every request is kept
    as (method, path, secret header, body, status answered)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.queue = []
        self.requests = []
        self.delete_status = 200
        # False: a store that keeps listing what it accepted the report of.
        self.forget_reported = True
        self.released = threading.Event()
        store = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                store.answer(self, "GET")

            def do_DELETE(self):
                store.answer(self, "DELETE")

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.url = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.released.set()
        self.httpd.shutdown()
        self.httpd.server_close()

    def answer(self, handler, method):
        length = int(handler.headers.get("Content-Length") or 0)
        body = handler.rfile.read(length) if length else b""
        prefix = handler.path.rsplit("/queue", 1)[0]
        status, reply = self.reply(method, prefix, body)
        with self.lock:
            self.requests.append((method, handler.path, handler.headers.get("X-Webstore-Secret"), body, status))
        if status is None:
            # Never answers: holds the connection until the test ends.
            self.released.wait(30)
            return
        try:
            handler.send_response(status)
            handler.send_header("Content-Type", "application/json")
            handler.send_header("Content-Length", str(len(reply)))
            handler.end_headers()
            handler.wfile.write(reply)
        except ConnectionError:
            # The server hangs up on an answer it cuts.
            pass

    def reply(self, method, prefix, body):
        if prefix == "/refuse":
            return 401, b'{"error": "unknown secret"}'
        if prefix == "/broken":
            return 503, b"down for maintenance"
        if prefix == "/silent":
            return None, b""
        if prefix == "/malformed":
            return 200, b'{"commands": [{"id": 1, "command": "wsprobe fine"}, {"id": "two", "command": "x"}]}'
        if prefix == "/huge":
            return 200, json.dumps({"commands": [{"id": 1, "command": "wsprobe huge"}],
                                    "pad": "x" * (2 * 1024 * 1024)}).encode()
        with self.lock:
            if method == "GET":
                return 200, json.dumps({"next_check": 3600, "commands": self.queue}).encode()
            ids = json.loads(body)["ids"]
            if self.delete_status == 200 and self.forget_reported:
                self.queue = [command for command in self.queue if command["id"] not in ids]
            return self.delete_status, b"{}"

    def taken(self, method=None):
        with self.lock:
            return [r for r in self.requests if method is None or r[0] == method]

    def reported_ids(self, accepted_only=True):
        return sorted(i for r in self.taken("DELETE") if not accepted_only or r[4] == 200
                      for i in json.loads(r[3])["ids"])


def command(id, text, player=None, online_only=False, delay=0):
    return {"id": id, "command": text, "player": player, "online_only": online_only, "delay_seconds": delay}


class WebstoreTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-webstore-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        self.store = Store()
        self.addCleanup(self.store.close)
        self.tcp_port = free_port()
        self.udp_port = free_port()
        write_tree(self.cwd, {
            "resources/probe/kymanifest.lua": PROBE_MANIFEST,
            "resources/probe/server.lua": PROBE,
        })

    def start(self, url, extra=""):
        write_tree(self.cwd, {
            "server.cfg": 'endpoint_add_udp "127.0.0.1:%d"\nendpoint_add_tcp "127.0.0.1:%d"\nset sv_secret "%s"\n'
                          'set sv_webstoreUrl "%s"\nset sv_webstoreSecret "%s"\n%sensure probe\n'
                          % (self.udp_port, self.tcp_port, TICKET_SECRET, url, STORE_SECRET, extra),
        })
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("script:probe] ready"), server.output)
        return server

    def probe_lines(self, server):
        return [line[len("probe "):] for line in lines_on(server.output, "script:probe") if line.startswith("probe ")]

    def status_line(self, server, prefix):
        """The line of a fresh webstore_status that starts with the prefix."""
        before = len(lines_on(server.output, "webstore"))
        server.send("webstore_status")
        self.assertTrue(wait_for(lambda: any(line.startswith(prefix)
                                             for line in lines_on(server.output, "webstore")[before:])),
                        server.output)
        return next(line for line in lines_on(server.output, "webstore")[before:] if line.startswith(prefix))

    def wait_for_fetches(self, server, count):
        """Until webstore_status counts `count` finished fetches of the current address."""
        self.assertTrue(wait_for(lambda: self.status_line(server, "Fetches since it went on:").startswith(
            "Fetches since it went on: %d;" % count), 30), server.output)

    def join(self, name):
        client = GameClient(self.tcp_port, self.udp_port, TICKET_SECRET, "4400201", name, b"").connect()
        self.addCleanup(client.close)
        return client

    def assert_secret_hidden(self, server):
        for line in ("cmdlist", "help sv_webstoreSecret", "sv_webstoreSecret", "webstore_status"):
            server.send(line)
        self.assertTrue(server.wait_for_output('"sv_webstoreSecret" is "********"'), server.output)
        self.assertTrue(server.wait_for_output("sv_webstoreSecret = ********"), server.output)
        self.assertIn("secret hidden", lines_on(server.output, "script:probe"))
        for path in ("/info.json", "/dynamic.json", "/players.json"):
            with urllib.request.urlopen("http://127.0.0.1:%d%s" % (self.tcp_port, path), timeout=20) as response:
                self.assertNotIn(STORE_SECRET, response.read().decode(), path)
        self.status_line(server, "Reports not yet accepted:")
        self.assertNotIn(STORE_SECRET, server.output)

    def test_due_commands_run_once_with_their_player_and_are_reported(self):
        self.store.queue = [
            command(1, "wsprobe offline {name} {identifier}", {"identifier": "license:buyer", "name": "Buyer One"}),
            command(2, "wsprobe anyone; wsprobe second"),
            command(3, "wsprobe online {id} {name}", {"identifier": "ip:127.0.0.1", "name": "Ann"}, online_only=True),
            command(4, "wsprobe {name}", {"identifier": "license:x", "name": "bad;quit"}),
            command(5, "quit"),
            command(6, "wsprobe later", delay=2),
        ]
        server = self.start(self.store.url + "/", "add_ace system.webstore command.quit deny\n")
        self.assertTrue(wait_for(lambda: "later" in self.probe_lines(server)), server.output)
        self.assertEqual(self.probe_lines(server)[:4], ["offline|Buyer|One|license:buyer", "anyone", "second", "later"])
        self.assertIn("Access denied for command quit.", server.output)
        self.assertIsNone(server.process.poll())
        self.assertEqual([line for line in lines_on(server.output, "webstore") if "command 4" in line],
                         ["Error: Webstore command 4 is not run: the value of {name} holds ';', a quote or a line "
                          "break."])
        self.assertIn("Webstore command 2: wsprobe anyone; wsprobe second", lines_on(server.output, "webstore"))
        # The delayed command was reported apart from the first three.
        self.assertTrue(wait_for(lambda: self.store.reported_ids() == [1, 2, 5, 6]), self.store.taken())
        self.assertNotIn(6, json.loads(self.store.taken("DELETE")[0][3])["ids"])
        self.assertEqual(self.status_line(server, "Commands waiting for their player:"),
                         "Commands waiting for their player: 1 (3).")

        client = self.join("Ann Lee")
        self.assertTrue(wait_for(lambda: "online|%d|Ann" % client.net_id in self.probe_lines(server)), server.output)
        self.assertTrue(wait_for(lambda: self.store.reported_ids() == [1, 2, 3, 5, 6]), self.store.taken())
        server.send("webstore_check")
        self.wait_for_fetches(server, 2)
        self.assertEqual(self.status_line(server, "Commands waiting"), "Commands waiting for their player: none.")
        self.assertEqual(sorted(self.probe_lines(server)),
                         sorted(["offline|Buyer|One|license:buyer", "anyone", "second", "later",
                                 "online|%d|Ann" % client.net_id]))
        self.assertEqual({r[2] for r in self.store.taken()}, {STORE_SECRET})
        self.assertEqual({r[1] for r in self.store.taken()}, {"/queue"})
        self.assert_secret_hidden(server)

    def test_no_second_run_after_a_kill_between_running_and_reporting(self):
        self.store.queue = [command(7, "wsprobe once")]
        self.store.delete_status = 500
        server = self.start(self.store.url)
        self.assertTrue(wait_for(lambda: self.store.reported_ids(accepted_only=False) == [7]), self.store.taken())
        self.assertEqual(self.probe_lines(server), ["once"])
        # SIGKILL: nothing of the server's own stop runs.
        server.kill()

        # The store still lists it, and keeps listing it after accepting the report.
        self.store.delete_status = 200
        self.store.forget_reported = False
        server = self.start(self.store.url)
        self.assertTrue(wait_for(lambda: self.store.reported_ids() == [7]), self.store.taken())
        self.wait_for_fetches(server, 1)
        server.send("webstore_check")
        self.wait_for_fetches(server, 2)
        self.assertEqual(self.status_line(server, "Commands due"), "Commands due to run: none.")
        self.assertEqual(self.status_line(server, "Reports"), "Reports not yet accepted: none.")
        self.assertEqual(self.probe_lines(server), [])
        self.assertNotIn("Webstore command 7", server.output)

    def test_each_fault_is_one_line_that_runs_nothing_and_disturbs_no_one(self):
        closed = "http://127.0.0.1:%d" % free_port()
        faults = [
            (self.store.url + "/refuse", "refused this server's secret (HTTP 401)"),
            (closed, "cannot be reached: "),
            (self.store.url + "/broken", "cannot be reached: HTTP 503"),
            (self.store.url + "/malformed", "is refused: it is malformed (commands[1] has no whole-number id). "
                                            "Nothing of it runs."),
            (self.store.url + "/huge", "is refused: it is larger than 1 MiB"),
        ]
        server = self.start(faults[0][0])
        client = self.join("Ann Lee")
        # The player's own loop keeps its connection served while the test
        # waits on the server.
        pumping = threading.Event()

        def serve_player():
            while not pumping.is_set():
                client.pump(10)

        pump = threading.Thread(target=serve_player)
        pump.start()

        def stop_pump():
            pumping.set()
            pump.join(5)
        self.addCleanup(stop_pump)
        for url, text in faults:
            with self.subTest(url):
                server.send('set sv_webstoreUrl "%s"' % url)
                self.wait_for_fetches(server, 1)
                server.send("webstore_check")
                self.wait_for_fetches(server, 2)
                lines = [line for line in lines_on(server.output, "webstore")
                         if url in line and ("Error:" in line or "Warning:" in line)]
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(text, lines[0])

        # A store that never answers: the console answers meanwhile, and
        # the request ends by itself.
        server.send('set sv_webstoreUrl "%s/silent"' % self.store.url)
        self.assertTrue(wait_for(lambda: self.store.taken() and self.store.taken()[-1][1] == "/silent/queue"),
                        self.store.taken())
        started = time.monotonic()
        self.assertEqual(self.status_line(server, "Next fetch:"), "Next fetch: a request is under way.")
        self.assertLess(time.monotonic() - started, 5)
        self.wait_for_fetches(server, 1)
        silent = [line for line in lines_on(server.output, "webstore") if "/silent cannot be reached" in line]
        self.assertEqual(len(silent), 1, silent)
        self.assertIn("timed out", silent[0])

        # An address of another scheme is refused before anything is asked.
        server.send('set sv_webstoreUrl "file:///etc/passwd"')
        self.assertTrue(server.wait_for_output("Error: The webstore stays off: sv_webstoreUrl is not an http:// or "
                                               "https:// address."), server.output)
        self.assertEqual(self.status_line(server, "The webstore is off"),
                         "The webstore is off: sv_webstoreUrl is not an http:// or https:// address.")

        self.assertEqual(self.probe_lines(server), [])
        self.assertNotIn("Webstore command", server.output)
        self.assertIsNone(server.process.poll())
        stop_pump()
        self.assertFalse(client.disconnected)
        with urllib.request.urlopen("http://127.0.0.1:%d/players.json" % self.tcp_port, timeout=20) as response:
            self.assertEqual([player["name"] for player in json.loads(response.read())], ["Ann Lee"])
        self.assertNotIn(STORE_SECRET, server.output)

    def test_without_the_key_value_store_the_webstore_stays_off(self):
        self.store.queue = [command(1, "wsprobe never")]
        # A file where the database's folder would be.
        write_tree(self.cwd, {"db": "not a database"})
        server = self.start(self.store.url)
        self.assertTrue(server.wait_for_output("The webstore stays off: the key-value store, which keeps the "
                                               "commands that ran, is not open."), server.output)
        server.send("webstore_check")
        self.assertTrue(server.wait_for_output("The webstore is off: the key-value store"), server.output)
        self.assertEqual(self.store.taken(), [])
        self.assertEqual(self.probe_lines(server), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
