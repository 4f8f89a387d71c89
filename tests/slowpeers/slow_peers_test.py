#!/usr/bin/env python3
"""Peers that take too long, end to end.

Peers that trickle one byte every 3 seconds (an undecided request line,
header lines after a whole request line, a TLS ClientHello) keep the idle
timeout from firing, but the head deadline, counted from the first byte,
closes each of them after 10 seconds.

Forty HTTP/1.1 connections pipeline ten GET /players.json each (twenty
joined players with long names make each answer about 1.8 MB) and never
read: the server holds at most the answer in progress for each, so its
memory stays bounded, and it resets every one of them once its output has
not moved for the idle timeout.

A resource sends 200 client events of 1 MiB to four stock ENet players that
never read: each is dropped with its reason once what waits for it passes
the reliable backlog bound, the server's memory stays near where it was and
its network loop keeps its tick; a player that reads is sent more than the
bound, at the pace it reads, and stays.
"""

import os
import re
import select
import socket
import ssl
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, rss_kib, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import GameClient  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

SECRET = "slow-peers-secret"
PLAYERS = 20
NAME_LENGTH = 90000
READERS = 40
PIPELINED = 10
# Sources of the readers: the listen stack admits 16 connections per address.
READERS_PER_ADDRESS = 10


FLOODER = {
    "kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n",
    "server.lua": """
local blob = string.rep('x', 1048576)
RegisterCommand('flood', function()
	for _ = 1, 200 do TriggerClientEvent('slow:blob', -1, blob) end
	print('flooded')
end, true)
RegisterCommand('trickle', function(_, args)
	Ostra.CreateThread(function()
		for _ = 1, tonumber(args[2]) do
			TriggerClientEvent('slow:blob', tonumber(args[1]), blob)
			Ostra.Wait(200)
		end
		print('trickled')
	end)
end, true)
AddEventHandler('playerDropped', function(reason, resource, code)
	print(('dropped %s %d %s'):format(GetPlayerName(source), code, reason))
end)
""",
}


def client_hello():
    """The bytes of a TLS ClientHello, as a stock client sends them."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing)
    try:
        tls.do_handshake()
    except ssl.SSLWantReadError:
        pass
    return outgoing.read()


def trickle(port, first, text, results, name, every=3.0, limit=40.0):
    """Sends `first` in one write, then a byte of the text every `every`
    seconds until the server closes; records how long the connection lasted
    from its first byte, or None when it was still open after `limit`
    seconds."""
    sock = socket.create_connection(("127.0.0.1", port))
    start = time.monotonic()
    try:
        sock.sendall(first)
        for index in range(len(text)):
            if time.monotonic() - start > limit:
                break
            try:
                sock.sendall(text[index:index + 1])
            except OSError:
                results[name] = time.monotonic() - start
                return
            readable, _, _ = select.select([sock], [], [], every)
            if readable:
                try:
                    data = sock.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    results[name] = time.monotonic() - start
                    return
        results[name] = None
    finally:
        sock.close()


def ended(sock):
    """Whether the server ended the connection, seen without reading: a
    reset raises an error condition on the socket, data alone does not."""
    poller = select.poll()
    poller.register(sock, select.POLLIN | select.POLLERR | select.POLLHUP)
    return any(mask & (select.POLLERR | select.POLLHUP) for _, mask in poller.poll(0))


class SlowPeersTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-slowpeers-"
    scratch_dir = SCRATCH_DIR

    def start(self, config="", resources=None):
        self.tcp_port = free_port()
        self.udp_port = free_port()
        files = {
            "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
            "server.cfg": 'endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n'
                          'set sv_secret "%s"\n%s' % (self.tcp_port, self.udp_port, SECRET, config),
        }
        for name, resource_files in (resources or {}).items():
            for file_name, text in resource_files.items():
                files["resources/%s/%s" % (name, file_name)] = text
            files["server.cfg"] += "ensure %s\n" % name
        write_tree(self.cwd, files)
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("Started resource sessionmanager"), self.server.output)
        self.assertTrue(wait_for_tcp_port(self.tcp_port), self.server.output)

    def test_peers_that_trickle_a_head_are_closed_at_the_head_deadline(self):
        self.start()
        hello = client_hello()
        cases = {
            "undecided request line": (b"", b"GET /info.json HTTP/1.1\r\n" + b"X" * 30),
            "header lines": (b"GET /info.json HTTP/1.1\r\n", b"X-Slow: " + b"x" * 30),
            "TLS handshake": (b"", hello),
        }
        results = {}
        threads = [threading.Thread(target=trickle, args=(self.tcp_port, first, text, results, name))
                   for name, (first, text) in cases.items()]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for name in cases:
            with self.subTest(case=name):
                lasted = results[name]
                self.assertIsNotNone(lasted, "still open after 40 s")
                # 10 s from the first byte; a byte comes every 3 s.
                self.assertGreater(lasted, 8)
                self.assertLess(lasted, 20)
        self.assertIsNone(self.server.process.poll(), self.server.output)

    def test_readers_that_read_nothing_hold_one_answer_each_and_are_reset(self):
        # The answers here are the point: no limit of /players.json refuses them.
        self.start("set rateLimiter_http_players_rate 100000\nset rateLimiter_http_players_burst 100000\n")
        players = []
        for number in range(PLAYERS):
            name = ("p%02d" % number) + "n" * NAME_LENGTH
            players.append(GameClient(self.tcp_port, self.udp_port, SECRET, str(4400000 + number), name, b"").connect())
        for player in players:
            self.addCleanup(player.close)

        before = rss_kib(self.server.process.pid)
        request = b"GET /players.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        readers = []
        for number in range(READERS):
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.addCleanup(sock.close)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
            sock.bind(("127.0.0.%d" % (2 + number // READERS_PER_ADDRESS), 0))
            sock.connect(("127.0.0.1", self.tcp_port))
            sock.sendall(request * PIPELINED)
            readers.append(sock)

        peak = before
        deadline = time.monotonic() + 40
        open_readers = readers
        while open_readers and time.monotonic() < deadline:
            for player in players:
                player.pump(0)
            peak = max(peak, rss_kib(self.server.process.pid))
            open_readers = [sock for sock in open_readers if not ended(sock)]
            time.sleep(0.05)
        self.assertEqual(len(open_readers), 0, "%d of %d still open" % (len(open_readers), READERS))
        # One answer in progress per reader is about 72 MB; all ten, 720 MB.
        self.assertLess(peak - before, 250 * 1024, (before, peak))
        self.assertIsNone(self.server.process.poll(), self.server.output)

    def dropped_lines(self):
        """The resource's line for each player dropped, from "dropped" on."""
        return [line[line.index("dropped "):] for line in self.server.output.splitlines()
                if re.search(r"\bdropped (sleeper\d|reader) ", line)]

    def test_players_that_never_read_are_dropped_past_the_backlog_and_a_reader_stays(self):
        self.start(resources={"flooder": FLOODER})
        sleepers = [GameClient(self.tcp_port, self.udp_port, SECRET, str(4500000 + n), "sleeper%d" % n, b"").connect()
                    for n in range(4)]
        for sleeper in sleepers:
            self.addCleanup(sleeper.close)
        # The start-up's last frees settle first.
        time.sleep(1)
        before = rss_kib(self.server.process.pid)
        self.server.send("flood")
        peak = before
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and len(self.dropped_lines()) < 4:
            peak = max(peak, rss_kib(self.server.process.pid))
            time.sleep(0.02)
        self.assertTrue(self.server.wait_for_output("flooded"), self.server.output)
        dropped = self.dropped_lines()
        self.assertEqual(len(dropped), 4, self.server.output)
        for line in dropped:
            self.assertRegex(line, r"^dropped sleeper\d 13 Server->client reliable data overflow: \d+ bytes not "
                                   r"acknowledged\.")
        # All 200 waiting for each of the four would be 800 MiB, or 200 MiB
        # shared; the bound holds 16 MiB for each.
        self.assertLess(peak - before, 120 * 1024, (before, peak))
        self.assertNotIn("network thread hitch warning", self.server.output)

        # A player that reads is sent 25 MiB, more than the bound, at the
        # pace it reads them, and stays.
        reader = GameClient(self.tcp_port, self.udp_port, SECRET, "4500100", "reader", b"").connect()
        self.addCleanup(reader.close)
        self.server.send("trickle %d 25" % reader.net_id)
        events = 0
        deadline = time.monotonic() + 60
        while events < 25 and time.monotonic() < deadline and not reader.disconnected:
            reader.pump(1)
            events += sum(1 for packet in reader.received if len(packet) > 1048576)
            reader.received = []
        self.assertEqual(events, 25, self.server.output)
        self.assertTrue(self.server.wait_for_output("trickled"), self.server.output)
        self.assertEqual(len(self.dropped_lines()), 4, self.server.output)
        self.assertIsNone(self.server.process.poll(), self.server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
