"""What the administration resource's end-to-end tests share.

Each test runs the real QuovanServer in the monitor mode with the shipped
`monitor` resource, from a working folder of its own that holds the game
server's folder `game/` (a small configuration on a free port and three
resources: `hello`, started and printing a line each time it starts,
`quiet`, never started, and the session manager). The monitor serves its
pages on another free port, and an AdminClient talks to them as the page
does: JSON, the session cookie, the CSRF token.

The game server is the monitor's child; the test stops it by the pid the
monitor keeps in monitor-server.pid, whatever happened to the monitor."""

import http.client
import json
import os
import re
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import (Server, ServerTestCase, free_port, process_running, wait_for, wait_for_tcp_port,  # noqa: E402
                     write_tree)

SECRET = "admin-test-secret"
RCON_PASSWORD = "rcon-hunter2"
SETUP_LINK = re.compile(r"Open http://127\.0\.0\.1:(\d+)/monitor/\?setup=([0-9a-f]+) to make the first one\.")
MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"


def game_config(port, extra=""):
    return ('endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n'
            'set sv_secret "%s"\nset rcon_password "%s"\nset sv_hostname "Admin test"\n'
            'ensure hello\n' % (port, port, SECRET, RCON_PASSWORD)) + extra


GAME_TREE = {
    "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
    "resources/hello/kymanifest.lua": MANIFEST + "description 'Says hello'\n",
    "resources/hello/server.lua": "print('hello resource started')\n",
    "resources/quiet/kymanifest.lua": MANIFEST + "description 'Stays stopped'\n",
    "resources/quiet/server.lua": "print('quiet resource started')\n",
}


class Answer:
    def __init__(self, status, headers, body, cookies=()):
        self.status = status
        self.headers = headers
        self.body = body
        # Every Set-Cookie of the answer.
        self.cookies = list(cookies)

    def json(self):
        return json.loads(self.body)

    def header(self, name):
        return self.headers.get(name.lower())


class AdminClient:
    """The page's side of the monitor's API: its cookies (the session's and
    the device's) and the session's token, which the page sends with every
    request."""

    def __init__(self, port):
        self.port = port
        self.jar = {}
        self.csrf = None

    @property
    def cookie(self):
        """The session cookie, "monitor_session=..." (None without one)."""
        value = self.jar.get("monitor_session")
        return "monitor_session=" + value if value else None

    @cookie.setter
    def cookie(self, text):
        if text:
            self.jar["monitor_session"] = text.split("=", 1)[1]
        else:
            self.jar.pop("monitor_session", None)

    def request(self, method, path, body=None, headers=None, raw=None, csrf=True):
        sent = {"Host": "127.0.0.1:%d" % self.port}
        if self.jar:
            sent["Cookie"] = "; ".join("%s=%s" % pair for pair in self.jar.items())
        if csrf and self.csrf:
            sent["X-CSRF-Token"] = self.csrf
        data = raw
        if body is not None:
            data = json.dumps(body).encode()
            sent["Content-Type"] = "application/json"
        sent.update(headers or {})
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(method, "/monitor" + path, body=data, headers=sent)
            response = connection.getresponse()
            answer = Answer(response.status, {k.lower(): v for k, v in response.getheaders()},
                            response.read().decode(errors="replace"), response.headers.get_all("Set-Cookie") or [])
        finally:
            connection.close()
        for cookie in answer.cookies:
            name, _, value = cookie.split(";")[0].partition("=")
            if value:
                self.jar[name] = value
            else:
                self.jar.pop(name, None)
        if answer.status == 200 and answer.body.startswith("{") and "csrf" in answer.json():
            self.csrf = answer.json()["csrf"]
        return answer

    def get(self, path):
        return self.request("GET", path)

    def post(self, path, body, **options):
        return self.request("POST", path, body=body, **options)

    def ok(self, method, path, body=None):
        answer = self.request(method, path, body=body)
        if answer.status != 200:
            raise AssertionError("%s %s answered %d: %s" % (method, path, answer.status, answer.body))
        return answer.json()

    def server(self):
        return self.ok("GET", "/api/server")

    def wait_for_state(self, state, timeout=30.0):
        return wait_for(lambda: (lambda s: s if s["state"] == state else None)(self.server()), timeout)

    def console_lines(self, after=0):
        return self.ok("GET", "/api/console?after=%d" % after)["lines"]


class AdminTestCase(ServerTestCase):
    bin_dir = None
    scratch_prefix = "quovan-admin-"

    def setUp(self):
        super().setUp()
        self.game_port = free_port()
        self.page_port = free_port()
        self.game = os.path.join(self.cwd, "game")
        write_tree(self.game, dict(GAME_TREE, **{"server.cfg": game_config(self.game_port)}))
        self.addCleanup(self.stop_game_server)

    def stop_game_server(self):
        """Kills the monitors, then the game servers they started: the one
        named in monitor-server.pid and any other process still working in
        the test's folder (one a monitor left must not outlive the test)."""
        for server in self.servers:
            server.kill()
        pids = set()
        try:
            with open(os.path.join(self.cwd, "monitor-server.pid")) as f:
                pids.add(int(f.read()))
        except (OSError, ValueError):
            pass
        folder = os.path.realpath(self.cwd)
        for entry in os.listdir("/proc"):
            try:
                cwd = os.readlink("/proc/%s/cwd" % entry)
            except (OSError, ValueError):
                continue
            if entry.isdigit() and (cwd == folder or cwd.startswith(folder + "/")):
                pids.add(int(entry))
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        # A killed process lets go of its ports only once it has ended, and
        # the next monitor's game server binds the same ones.
        self.assertTrue(wait_for(lambda: not any(process_running(pid) for pid in pids), 30),
                        "the game server outlived SIGKILL")

    def start_monitor(self, args=(), wait_for_text="The server is ready."):
        args = ["+set", "monitor_serverFolder", "game", "+set", "monitor_endpoint",
                "127.0.0.1:%d" % self.page_port] + list(args)
        monitor = Server(self.binary, args, self.cwd)
        self.servers.append(monitor)
        self.monitor = monitor
        if wait_for_text:
            self.assertTrue(monitor.wait_for_output(wait_for_text, 60), monitor.output)
        return monitor

    def setup_token(self):
        self.assertTrue(self.monitor.wait_for_output("to make the first one.", 30), self.monitor.output)
        match = SETUP_LINK.search(self.monitor.output)
        self.assertEqual(int(match.group(1)), self.page_port)
        # The endpoint listens a moment after the link is printed.
        self.assertTrue(wait_for_tcp_port(self.page_port), self.monitor.output)
        return match.group(2)

    def logged_in_client(self, name="ada", password="correct horse"):
        client = AdminClient(self.page_port)
        answer = client.post("/api/setup", {"token": self.setup_token(), "name": name, "password": password})
        self.assertEqual(answer.status, 200, answer.body)
        return client
