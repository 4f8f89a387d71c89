"""A webstore on loopback (Python's http.server, plain or TLS) and the server
side of the webstore tests: a server folder with a probe resource whose
command prints its arguments, started with a store's address, its console
read line by line, and the secret looked for in everything it wrote."""

import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from game_client import GameClient  # noqa: E402
from harness import Server, ServerTestCase, free_port, lines_on, wait_for, write_tree  # noqa: E402

TICKET_SECRET = "webstore-ticket-secret"
STORE_SECRET = "ws-Secret-7f3a9c41"

PROBE_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
# Each run of a command prints its arguments, so that their boundaries show.
PROBE = r"""
RegisterCommand('wsprobe', function(_, args) print('probe ' .. table.concat(args, '|')) end, false)
print('secret ' .. GetConvar('sv_webstoreSecret', 'hidden'))
print('ready')
"""


class StoreServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # The server hangs up on answers it cuts and on certificates it
        # refuses; anything else is the store's own fault, and shown.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            super().handle_error(request, client_address)


class Store:
    """A webstore on loopback. GET {prefix}/queue answers the queue, DELETE
    takes a report; other prefixes stand for faults. Every request is kept
    as (method, path, secret header, body, status answered). With `tls`
    (certificate and key files) it speaks https."""

    def __init__(self, tls=None):
        self.lock = threading.Lock()
        self.queue = []
        self.requests = []
        self.delete_status = 200
        # False: a store that keeps listing what it accepted the report of.
        self.forget_reported = True
        # Bytes answered to GET in place of the queue.
        self.raw_answer = None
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

        self.httpd = StoreServer(("127.0.0.1", 0), Handler)
        scheme = "http"
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
            scheme = "https"
        self.url = "%s://127.0.0.1:%d" % (scheme, self.httpd.server_address[1])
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
                if self.raw_answer is not None:
                    return 200, self.raw_answer
                return 200, json.dumps({"next_check": 3600, "commands": self.queue}).encode()
            ids = json.loads(body)["ids"]
            if 200 <= self.delete_status < 300 and self.forget_reported:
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


class WebstoreCase(ServerTestCase):
    """Each test's folder keeps its key-value store across the servers it
    starts, as a restarted server's does. Every server logs to `server.log`
    too, and when the test ends the store's secret must be in none of what
    the servers printed or logged."""

    scratch_prefix = "quovan-webstore-"

    def setUp(self):
        super().setUp()
        self.store = self.new_store()
        self.tcp_port = free_port()
        self.udp_port = free_port()
        write_tree(self.cwd, {
            "resources/probe/kymanifest.lua": PROBE_MANIFEST,
            "resources/probe/server.lua": PROBE,
        })
        # Runs before the servers are stopped (cleanups run last first).
        self.addCleanup(self.assert_secret_nowhere)

    def new_store(self, tls=None):
        store = Store(tls)
        self.addCleanup(store.close)
        return store

    def start(self, url, extra=""):
        write_tree(self.cwd, {
            "server.cfg": 'set con_logFile server.log\nendpoint_add_udp "127.0.0.1:%d"\n'
                          'endpoint_add_tcp "127.0.0.1:%d"\nset sv_secret "%s"\nset sv_webstoreUrl "%s"\n'
                          'set sv_webstoreSecret "%s"\n%sensure probe\n'
                          % (self.udp_port, self.tcp_port, TICKET_SECRET, url, STORE_SECRET, extra),
        })
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("script:probe] ready"), server.output)
        # The webstore takes its settings once the configuration has run,
        # after the resources started: a status asked before that says so.
        self.assertTrue(wait_for(lambda: any(line.startswith(("The webstore at ", "Error: The webstore stays off"))
                                             for line in lines_on(server.output, "webstore"))), server.output)
        return server

    def probe_lines(self, server):
        return [line[len("probe "):] for line in lines_on(server.output, "script:probe") if line.startswith("probe ")]

    def settled_probe_lines(self, server, count):
        """The probe lines once `count` of them are read: a store can take
        the report of a command before the test has read the command's
        output from the server's pipe."""
        self.assertTrue(wait_for(lambda: len(self.probe_lines(server)) >= count), server.output)
        return self.probe_lines(server)

    def webstore_lines(self, server, text=""):
        return [line for line in lines_on(server.output, "webstore") if text in line]

    def status_line(self, server, prefix):
        """The line of a fresh webstore_status that starts with the prefix."""
        before = len(lines_on(server.output, "webstore"))
        server.send("webstore_status")
        self.assertTrue(wait_for(lambda: any(line.startswith(prefix)
                                             for line in lines_on(server.output, "webstore")[before:])),
                        server.output)
        return next(line for line in lines_on(server.output, "webstore")[before:] if line.startswith(prefix))

    def fetches(self, server):
        """The finished fetches of the current address, as webstore_status counts them."""
        line = self.status_line(server, "Fetches since it went on:")
        return 0 if line.endswith("none yet.") else int(line.split(":")[1].split(";")[0])

    def wait_for_fetches(self, server, count):
        """Until webstore_status counts `count` or more finished fetches of the current address."""
        self.assertTrue(wait_for(lambda: self.fetches(server) >= count, 30), server.output)

    def check(self, server):
        """A fetch now, waited for; the outcome webstore_status gives it.
        A request under way (a round the test did not ask for) ends first,
        so that the fetch counted is the one asked for."""
        self.assertTrue(wait_for(lambda: self.status_line(server, "Next fetch:")
                                 != "Next fetch: a request is under way.", 30), server.output)
        count = self.fetches(server)
        server.send("webstore_check")
        self.wait_for_fetches(server, count + 1)
        return self.status_line(server, "Fetches since it went on:").split("ago: ", 1)[1]

    def join(self, name):
        """A stock ENet player on the server, served by a thread of its own
        until `stop()` or the test's end, so that waits on the server do not
        let its connection time out."""
        client = GameClient(self.tcp_port, self.udp_port, TICKET_SECRET, "4400201", name, b"").connect()
        self.addCleanup(client.close)
        stopping = threading.Event()

        def serve():
            while not stopping.is_set():
                client.pump(10)

        pump = threading.Thread(target=serve)
        pump.start()

        def stop():
            stopping.set()
            pump.join(5)
        client.stop = stop
        self.addCleanup(stop)
        return client

    def assert_secret_hidden(self, server):
        """What could show a setting's value, asked: the secret shows nowhere."""
        for line in ("cmdlist", "help sv_webstoreSecret", "sv_webstoreSecret", "webstore_status"):
            server.send(line)
        self.assertTrue(server.wait_for_output('"sv_webstoreSecret" is "********"'), server.output)
        self.assertTrue(server.wait_for_output("sv_webstoreSecret = ********"), server.output)
        self.assertIn("secret hidden", lines_on(server.output, "script:probe"))
        for path in ("/info.json", "/dynamic.json", "/players.json"):
            with urllib.request.urlopen("http://127.0.0.1:%d%s" % (self.tcp_port, path), timeout=20) as response:
                self.assertNotIn(STORE_SECRET, response.read().decode(), path)
        self.status_line(server, "Reports not yet accepted:")

    def assert_secret_nowhere(self):
        for server in self.servers:
            self.assertNotIn(STORE_SECRET, server.output)
        log = os.path.join(self.cwd, "server.log")
        if os.path.exists(log):
            with open(log, errors="replace") as f:
                self.assertNotIn(STORE_SECRET, f.read())
        for request in self.store.taken():
            self.assertNotIn(STORE_SECRET.encode(), request[3])
