#!/usr/bin/env python3
"""Server queries end to end.

Plain UDP sockets ask the real QuovanServer getinfo, getstatus and rcon: the
replies are compared byte for byte, a sender beyond its limit gets nothing
while a trusted proxy is answered every time, a limit changed at run time
applies at the next query, and rcon gives its three answers with the
command's output captured.
"""

import errno
import http.server
import json
import os
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, lines_on, wait_for, wait_for_tcp_port, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

PREFIX = b"\xff\xff\xff\xff"


def wait_until_bound(port, timeout=20.0):
    """Whether the server bound the UDP port before the time ran out: the
    configuration opens it after the start-up lines."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError as error:
                if error.errno == errno.EADDRINUSE:
                    return True
                raise
        time.sleep(0.05)
    return False


class Querier:
    """One UDP socket of its own, so its replies are only its own. Any
    127.x.y.z source works on loopback: several senders, each with an address
    of its own."""

    def __init__(self, port, source="127.0.0.1"):
        self.address = ("127.0.0.1", port)
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((source, 0))

    def close(self):
        self.socket.close()

    def send(self, text):
        self.socket.sendto(PREFIX + text, self.address)

    def replies(self, wait=0.5, limit=None):
        """Every datagram that arrives until none came for `wait` seconds."""
        got = []
        self.socket.settimeout(wait)
        while limit is None or len(got) < limit:
            try:
                got.append(self.socket.recv(65536))
            except socket.timeout:
                break
        return got

    def answers(self, challenge, expected, settle=0.3, timeout=10.0):
        """How many getinfo replies carry the challenge: waits up to `timeout`
        for the `expected` ones (a busy server answers late), then `settle`
        seconds for any more; replies to other challenges do not count."""
        count = 0
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic() if count < expected else settle
            if remaining <= 0:
                return count
            self.socket.settimeout(remaining)
            try:
                reply = self.socket.recv(65536)
            except socket.timeout:
                return count
            count += b"\\challenge\\" + challenge + b"\\" in reply

    def ask(self, text, timeout=10.0):
        """The reply to one request."""
        self.send(text)
        got = self.replies(wait=timeout, limit=1)
        if not got:
            raise AssertionError("no reply to %r" % text)
        return got[0]


class QueriesTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-queries-"
    scratch_dir = SCRATCH_DIR

    def start(self, config="", wrapper=()):
        """Runs the server with the configuration, under the wrapper command
        when one is given."""
        self.tcp_port = free_port()
        self.udp_port = free_port()
        files = {
            "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
            "server.cfg": 'endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n'
                          'set sv_maxClients 8\nset sv_hostname "Query test"\nsets tags "alpha, beta"\n%s\n'
                          'sv_maxClients\n' % (self.tcp_port, self.udp_port, config),
        }
        write_tree(self.cwd, files)
        command = list(wrapper) + [self.binary, "+exec", "server.cfg"]
        self.server = Server(command[0], command[1:], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(wait_until_bound(self.udp_port), self.server.output)
        # The ports open while the configuration still runs; its last line
        # shows that every setting before it is in place.
        self.assertTrue(self.server.wait_for_output('"sv_maxClients" is "8"'), self.server.output)
        # The TCP listen is only queued while its line runs: the status
        # documents need it listening, whatever the configuration printed.
        self.assertTrue(wait_for_tcp_port(self.tcp_port), self.server.output)

    def querier(self, source="127.0.0.1"):
        querier = Querier(self.udp_port, source)
        self.addCleanup(querier.close)
        return querier

    def test_getinfo_and_getstatus_replies(self):
        self.start()
        querier = self.querier()
        self.assertEqual(querier.ask(b"getinfo xyz abc"),
                         PREFIX + b"infoResponse\n\\sv_maxclients\\8\\clients\\0\\challenge\\xyz"
                         b"\\gamename\\QuovanServer\\protocol\\4\\hostname\\Query test\\gametype\\\\mapname\\\\iv\\")
        self.assertEqual(querier.ask(b"getinfo"),
                         PREFIX + b"infoResponse\n\\sv_maxclients\\8\\clients\\0\\challenge\\"
                         b"\\gamename\\QuovanServer\\protocol\\4\\hostname\\Query test\\gametype\\\\mapname\\\\iv\\")

        status = querier.ask(b"getstatus")
        header = PREFIX + b"statusResponse\n\\sv_maxclients\\8\\clients\\0\n"
        self.assertTrue(status.startswith(header), status)
        fields = status[len(header):].decode().split("\\")
        self.assertEqual(fields[0], "")
        names, values = fields[1::2], fields[2::2]
        self.assertEqual(names, sorted(names, key=str.lower), "in the variable manager's order")
        settings = dict(zip(names, values))
        for name, value in {"sv_hostname": "Query test", "tags": "alpha, beta", "gamename": "gta5",
                            "sv_maxClients": "8"}.items():
            self.assertEqual(settings.get(name), value, status)

        # Upper case is no query: ENet gets the datagram and ignores it.
        querier.send(b"GETINFO")
        self.assertEqual(querier.replies(), [])
        querier.send(b"")
        self.assertEqual(querier.replies(), [])

    def test_a_sender_beyond_its_limit_gets_nothing_until_the_limit_changes(self):
        # A rate so low that a slow machine refills nothing meanwhile.
        self.start('set sv_proxyIPRanges "10.0.0.0/8"\nset rateLimiter_getinfo_rate 0.02\n')
        querier = self.querier()
        querier.ask(b"getinfo first")
        for _ in range(11):
            querier.send(b"getinfo burst")
        self.assertEqual(querier.answers(b"burst", 9), 9, "burst 10, the first query among them")
        for _ in range(3):
            querier.send(b"getinfo over")
        self.assertEqual(querier.answers(b"over", 0), 0)

        self.server.send("set rateLimiter_getinfo_rate 1000")
        self.server.send("rateLimiter_getinfo_rate")
        self.assertTrue(self.server.wait_for_output('"rateLimiter_getinfo_rate" is "1000.000000"'),
                        self.server.output)
        # The next query brings the new rate to the bucket, which keeps the
        # (no) tokens it had; 50 ms at 1000 a second then fill it (at the old
        # rate, a thousandth of one token).
        querier.send(b"getinfo apply")
        time.sleep(0.05)
        for _ in range(5):
            querier.send(b"getinfo after")
        self.assertEqual(querier.answers(b"after", 5), 5)

    def test_a_young_steady_clock_leaves_every_bucket_full_at_first_use(self):
        # A time namespace whose steady clock read about one second when the
        # server started: a machine booted a moment ago. Rates so low that
        # buckets filled from the clock's zero would hold nearly nothing.
        offset = int(time.clock_gettime(time.CLOCK_MONOTONIC)) - 1
        young = ["unshare", "--time", "--kill-child", "--monotonic=-%d" % offset]
        probe = subprocess.run(young + [sys.executable, "-c", "import time; print(time.monotonic())"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        if probe.returncode != 0:
            self.skipTest("no time namespace here (it needs root): %s" % probe.stdout.decode().strip())
        self.assertLess(float(probe.stdout), 10.0, "the namespace's steady clock reads only seconds")

        self.start('set sv_proxyIPRanges "10.0.0.0/8"\nset rcon_password "secret"\n'
                   'set rateLimiter_rcon_rate 0.02\nset rateLimiter_getinfo_rate 0.1\n'
                   'set rateLimiter_getstatus_rate 0.05\n', wrapper=young)
        querier = self.querier()
        self.assertTrue(querier.ask(b"rcon secret sv_hostname").startswith(PREFIX + b'print  "sv_hostname" is'))
        for _ in range(11):
            querier.send(b"getinfo burst")
        self.assertEqual(querier.answers(b"burst", 10), 10, "the whole burst of 10, and no more")
        for _ in range(6):
            querier.send(b"getstatus")
        self.assertEqual(len(querier.replies()), 5, "the whole burst of 5, and no more")

    def test_a_trusted_proxy_is_answered_every_time(self):
        self.start()
        querier = self.querier()
        querier.ask(b"getinfo first")
        for _ in range(40):
            querier.send(b"getinfo many")
        self.assertEqual(len(querier.replies()), 40)

    def test_rcon_outcomes_and_captured_output(self):
        self.start()
        querier = self.querier()
        self.assertEqual(querier.ask(b"rcon secret sv_hostname"),
                         PREFIX + b"print The server must set rcon_password to be able to use this command.\n")
        self.server.send('set rcon_password "secret"')
        deadline = time.monotonic() + 10
        answer = None
        while time.monotonic() < deadline:
            answer = querier.ask(b"rcon wrong sv_hostname")
            if answer != PREFIX + b"print The server must set rcon_password to be able to use this command.\n":
                break
            time.sleep(0.1)
        self.assertEqual(answer, PREFIX + b"print Invalid password.\n")
        self.assertTrue(self.server.wait_for_output("Wrong rcon password from 127.0.0.1:"), self.server.output)
        self.assertNotIn("wrong sv_hostname", self.server.output.replace("rcon wrong", ""))

        # Ignored: no command, or an empty password.
        querier.send(b"rcon secret")
        querier.send(b"rcon  sv_hostname")
        self.assertEqual(querier.replies(), [])

        self.assertEqual(querier.ask(b"rcon secret sv_hostname;tags"),
                         PREFIX + b'print  "sv_hostname" is "Query test"\n'
                         b' default: "default Quovan" - flags( ServerInfo )\n'
                         b' type: string\n "tags" is "alpha, beta"\n default: "" - flags( Modified ServerInfo )\n'
                         b' type: string\n')
        # The console shows the request on "rcon" and the command's output on
        # "rcon/" channels.
        self.assertTrue(self.server.wait_for_output(' "tags" is "alpha, beta"'), self.server.output)
        self.assertIn(" sv_hostname;tags", lines_on(self.server.output, "rcon"))
        self.assertTrue(any(line.startswith("Rcon from 127.0.0.1:") for line in lines_on(self.server.output, "rcon")))
        self.assertIn(' "tags" is "alpha, beta"', lines_on(self.server.output, "rcon/cmd"))

        # Longer than one datagram: several "print " datagrams, in order.
        big = "x" * 3000
        querier.send(b"rcon secret set big %s;big;big;big" % big.encode())
        pieces = querier.replies(wait=1.0)
        self.assertGreater(len(pieces), 1)
        for piece in pieces:
            self.assertTrue(piece.startswith(PREFIX + b"print "), piece[:20])
            self.assertLessEqual(len(piece), 8191)
        joined = b"".join(piece[len(PREFIX) + 6:] for piece in pieces).decode()
        self.assertEqual(joined, (' "big" is "%s"\n default: "" - flags( Modified )\n type: string\n' % big) * 3)

    def test_wrong_rcon_passwords_hold_back_only_their_own_sender(self):
        # Loopback is no trusted proxy here; a failure rate so low that a slow
        # machine refills nothing meanwhile, and room in the rcon limit for
        # every request of one sender.
        self.start('set sv_proxyIPRanges "10.0.0.0/8"\nset rcon_password "secret"\n'
                   'set rateLimiter_rconFailure_rate 0.02\nset rateLimiter_rcon_burst 8\n')
        invalid = PREFIX + b"print Invalid password.\n"
        # Twenty wrong passwords from four addresses at once, five each: the
        # first three of each are answered, the rest held back.
        guessers = [self.querier("127.0.0.%d" % host) for host in range(3, 7)]
        for guesser in guessers:
            for attempt in range(5):
                guesser.send(b"rcon guess%d sv_hostname" % attempt)
        for guesser in guessers:
            self.assertEqual(guesser.replies(), [invalid] * 3, guesser.socket.getsockname())

        # The administrator, from another address, is answered all the same.
        admin = self.querier()
        self.assertEqual(admin.ask(b"rcon secret sv_hostname"),
                         PREFIX + b'print  "sv_hostname" is "Query test"\n'
                         b' default: "default Quovan" - flags( ServerInfo )\n'
                         b' type: string\n')
        # And a new sender's wrong password is still answered: others' spent
        # nothing of its own allowance.
        self.assertEqual(self.querier("127.0.0.7").ask(b"rcon guess sv_hostname"), invalid)

        # A sender is its address: another port of a held-back address is held
        # back as well, yet its right password is answered.
        first, second = self.querier("127.0.0.2"), self.querier("127.0.0.2")
        for attempt in range(4):
            first.send(b"rcon guess%d sv_hostname" % attempt)
        self.assertEqual(first.replies(), [invalid] * 3)
        second.send(b"rcon guess sv_hostname")
        self.assertEqual(second.replies(), [])
        self.assertTrue(second.ask(b"rcon secret sv_hostname").startswith(PREFIX + b'print  "sv_hostname" is'))

        # The console shows the answered wrong passwords only.
        self.assertTrue(self.server.wait_for_output("Rcon from 127.0.0.2:"), self.server.output)
        output = self.server.output
        for host, count in ((2, 3), (3, 3), (6, 3), (7, 1)):
            self.assertEqual(output.count("Wrong rcon password from 127.0.0.%d:" % host), count, output)
        self.assertEqual(output.count("Wrong rcon password from"), 3 * 5 + 1, output)

    def test_a_long_rcon_datagram_runs_whole_and_a_longer_one_not_at_all(self):
        # Past 4096 bytes, up to the channel's 8191, a datagram arrives whole:
        # the command after the long value runs too.
        self.start('set rcon_password "secret"\n')
        querier = self.querier()
        value = "v" * 6000
        querier.send(b"rcon secret set long %s;long" % value.encode())
        pieces = querier.replies(wait=2.0)
        joined = b"".join(piece[len(PREFIX) + 6:] for piece in pieces).decode()
        self.assertIn(' "long" is "%s"\n' % value, joined)

        # Past 8191 bytes it is dropped and counted, never run cut short.
        querier.send(b"rcon secret set cut %s" % (b"c" * 9000))
        self.assertEqual(querier.replies(wait=1.0), [])
        self.assertEqual(querier.ask(b"rcon secret cut"), PREFIX + b"print No such command cut.\n")
        status, body = self.curl("/perf/")
        self.assertEqual(status, 200, body)
        self.assertIn("\nudp_receive_oversize_drops_total 1\n", body)

    def curl(self, path, *args):
        """(status, body) of a GET on the server's TCP port."""
        done = subprocess.run(["curl", "-s", "--max-time", "20", "-w", "\n%{http_code}"] + list(args) +
                              ["http://127.0.0.1:%d%s" % (self.tcp_port, path)], stdout=subprocess.PIPE, timeout=30)
        body, _, status = done.stdout.decode().rpartition("\n")
        return int(status), body

    def test_status_documents(self):
        self.start()
        status, body = self.curl("/info.json")
        self.assertEqual(status, 200, body)
        info = json.loads(body)
        self.assertEqual(info["server"], "QuovanServer")
        self.assertIn("sessionmanager", info["resources"])
        for name, value in {"sv_hostname": "Query test", "tags": "alpha, beta", "gamename": "gta5",
                            "sv_enforceGameBuild": "1604"}.items():
            self.assertEqual(info["vars"].get(name), value, info)
        self.assertNotIn("rcon_password", info["vars"])

        status, body = self.curl("/dynamic.json")
        self.assertEqual(status, 200, body)
        self.assertEqual(json.loads(body), {"clients": 0, "gametype": "", "hostname": "Query test", "mapname": "",
                                            "sv_maxclients": "8"})
        self.assertEqual(self.curl("/players.json"), (200, "[]"))

    def test_the_setting_document_answers_the_monitor_token_alone(self):
        self.start('set sv_playerListToken "tok-123"\nset plain_one "exec other.cfg"\n'
                   'set run_later "set rcon_password pw-hidden; exec /etc/passwd"\nset rcon_password rp-hidden\n')
        token = ["-H", "Authorization: Bearer tok-123"]
        cases = [
            # (request, curl options, status, the answer: its JSON, or its text)
            ("/setting.json?name=plain_one", [], 401, "Only the monitor that runs this server reads its settings."),
            ("/setting.json?name=plain_one", ["-H", "Authorization: Bearer tok-12"], 401, None),
            ("/setting.json?name=plain_one", ["-H", "Authorization: tok-123"], 401, None),
            ("/setting.json?name=plain_one", token, 200,
             {"name": "plain_one", "exists": True, "secret": False, "value": "exec other.cfg"}),
            ("/SETTING.JSON?name=PLAIN%5fONE", token, 200,
             {"name": "PLAIN_ONE", "exists": True, "secret": False, "value": "exec other.cfg"}),
            ("/setting.json?name=run_later", token, 200,
             {"name": "run_later", "exists": True, "secret": False, "value": "set rcon_password ********; exec /etc/passwd"}),
            ("/setting.json?name=rcon_password", token, 200, {"name": "rcon_password", "exists": True, "secret": True}),
            ("/setting.json?name=sv_playerListToken", token, 200,
             {"name": "sv_playerListToken", "exists": True, "secret": True}),
            ("/setting.json?name=no+such+one", token, 200, {"name": "no such one", "exists": False}),
            ("/setting.json", token, 400, "Ask for one setting: /setting.json?name=NAME."),
            ("/setting.json?name=", token, 400, None),
            ("/setting.json?nam=plain_one", token, 400, None),
            ("/setting.json/x?name=plain_one", token, 400, None),
            ("/setting.json?name=%zz", token, 400, None),
            ("/setting.json?name=plain%00one", token, 400, None),
            ("/setting.json?name=" + "a" * 257, token, 400, None),
            ("/setting.json?name=%ff%fe", token, 200, {"name": "\ufffd\ufffd", "exists": False}),
        ]
        for path, options, status, answer in cases:
            got_status, body = self.curl(path, *options)
            self.assertEqual(got_status, status, (path, options, body))
            if isinstance(answer, dict):
                self.assertEqual(json.loads(body), answer, path)
            elif answer is not None:
                self.assertEqual(body, answer, path)
            for secret in ("pw-hidden", "rp-hidden", "tok-123"):
                self.assertNotIn(secret, body, path)

        # An empty token opens nothing, not even to a bare "Bearer".
        self.server.send('set sv_playerListToken ""\nsv_playerListToken')
        self.assertTrue(self.server.wait_for_output('"sv_playerListToken" is ""'), self.server.output)
        for options in ([], ["-H", "Authorization: Bearer "], token):
            self.assertEqual(self.curl("/setting.json?name=plain_one", *options)[0], 401, options)

    def test_status_documents_answer_429_beyond_their_limits(self):
        # Rates so low that a slow machine refills nothing meanwhile.
        self.start('set sv_proxyIPRanges "10.0.0.0/8"\nset rateLimiter_http_players_rate 0.02\n'
                   'set rateLimiter_http_perf_rate 0.02\n')
        for path, limit in (("/players.json", 10), ("/perf/", 5)):
            statuses = [self.curl(path)[0] for _ in range(limit + 2)]
            self.assertEqual(statuses[:limit], [200] * limit, path)
            self.assertEqual(statuses[limit:], [429, 429], path)
            # The refusal says why in either framing: chunked, and a length
            # for an HTTP/1.0 client.
            for version in ("--http1.1", "--http1.0"):
                self.assertEqual(self.curl(path, version), (429, "Too many requests."), (path, version))


class Master(http.server.BaseHTTPRequestHandler):
    """A listing master that keeps the bodies it is posted."""

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        self.server.posts.append((self.path, self.headers["Content-Type"], body))
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.end_headers()
        self.wfile.write(b"{}")

    def log_message(self, *args):
        pass


class HeartbeatTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-heartbeat-"
    scratch_dir = SCRATCH_DIR

    def test_masters_get_the_document_and_the_old_style_datagram(self):
        master = http.server.HTTPServer(("127.0.0.1", 0), Master)
        master.posts = []
        threading.Thread(target=master.serve_forever, daemon=True).start()
        self.addCleanup(master.server_close)
        self.addCleanup(master.shutdown)
        old_style = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        old_style.bind(("127.0.0.1", 0))
        old_style.settimeout(20)
        self.addCleanup(old_style.close)

        self.tcp_port = free_port()
        self.udp_port = free_port()
        path = os.path.join(self.cwd, "resources", "[managers]", "sessionmanager")
        os.makedirs(path)
        with open(os.path.join(path, "kymanifest.lua"), "w") as f:
            f.write("ky_version 'cerulean'\ngame 'gta5'\n")
        lister = os.path.join(self.cwd, "resources", "lister")
        os.makedirs(lister)
        with open(os.path.join(lister, "kymanifest.lua"), "w") as f:
            f.write("ky_version 'cerulean'\ngame 'gta5'\nserver_script 'lister.lua'\n")
        with open(os.path.join(lister, "lister.lua"), "w") as f:
            f.write("RegisterCommand('go_private', function() FlagServerAsPrivate(true) print('flagged') end, false)\n")
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write('endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n'
                    'set sv_hostname "Heart \u00e9"\nset sv_sessionId "session-1"\nset sv_secret "hidden"\n'
                    'set sv_master2 "http://127.0.0.1:%d/beat"\nset sv_listingIpOverride "192.0.2.7"\n'
                    'ensure lister\n' % (self.tcp_port, self.udp_port, master.server_port))
        self.server = Server(self.binary, ["+exec", "server.cfg", "+set", "sv_master3",
                                           "127.0.0.1:%d" % old_style.getsockname()[1]],
                             self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(wait_until_bound(self.udp_port), self.server.output)

        # The first frame's round may come before the old-style master is
        # resolved; the round the command asks for comes after.
        self.assertTrue(self.server.wait_for_output("Resolved 127.0.0.1:%d to 127.0.0.1:%d"
                                                    % ((old_style.getsockname()[1],) * 2)), self.server.output)
        deadline = time.monotonic() + 20
        while not master.posts and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(master.posts, self.server.output)
        old_style.settimeout(0.3)
        try:
            old_style.recv(100)
        except socket.timeout:
            pass
        old_style.settimeout(20)
        self.server.send("heartbeat")
        while len(master.posts) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(master.posts), 2, self.server.output)
        self.assertEqual(old_style.recv(100), PREFIX + b"heartbeat DarkPlaces\n")

        path, content_type, body = master.posts[1]
        self.assertEqual((path, content_type), ("/beat", "application/json; charset=utf-8"))
        self.assertIn("Heart \u00e9".encode(), body, "not escaped")
        document = json.loads(body)
        self.assertEqual(list(document), ["fallbackData", "forceIndirectListing", "ipOverride", "port", "private",
                                          "session_id"])
        self.assertEqual(document["forceIndirectListing"], False)
        self.assertEqual(document["ipOverride"], "192.0.2.7")
        self.assertEqual(document["port"], self.tcp_port)
        self.assertEqual(document["private"], False, "sv_master1 names the listing address")
        self.assertEqual(document["session_id"], "session-1")
        self.assertEqual(list(document["fallbackData"]), ["dynamic", "info", "players"])
        self.assertEqual(document["fallbackData"]["info"]["vars"]["sv_hostname"], "Heart \u00e9")
        self.assertEqual(document["fallbackData"]["players"], [])

        # A script's flag makes every listing private.
        self.server.send("go_private")
        self.assertTrue(self.server.wait_for_output("flagged"), self.server.output)
        self.server.send("heartbeat")
        wait_for(lambda: len(master.posts) >= 3)
        self.assertEqual(len(master.posts), 3, self.server.output)
        self.assertEqual(json.loads(master.posts[2][2])["private"], True)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
