#!/usr/bin/env python3
"""Players' console commands and script events end to end.

A fake game client joins the real QuovanServer: its commands come back as
the server-print client event holding their output, commands no console
command knows reach Lua through rconCommand (with an add_ace) and
__kez_internal:commandFallback, its events reach a Lua handler with
`source` its net id, /players.json lists it, and a flood of commands drops it.
A getstatus reply that would not fit one datagram leaves player lines out.
"""

import json
import os
import socket
import struct
import subprocess
import sys
import time
import unittest
import urllib.parse
import urllib.request

import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, lines_on, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import GameClient, decode_net_event, ticket  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

SECRET = "test-secret"
PREFIX = b"\xff\xff\xff\xff"
# The longest datagram the server sends.
MAXIMUM_DATAGRAM = 8191

PROBE = """
RegisterNetEvent('probe:ping', function(a, b) print('event from', source, a, b) end)
AddEventHandler('rconCommand', function(name, args) print('script command', name, table.concat(args, ',')) end)
AddEventHandler('__kez_internal:commandFallback', function(raw) print('fallback', source, raw) end)
AddEventHandler('playerDropped', function(reason) print('dropped', reason) end)
print('probe ready')
"""


def command(line):
    """The body of a msgServerCommand."""
    return len(line).to_bytes(2, "little") + line + b"\0\0\0\0"


def event(name, arguments):
    """The body of a msgServerEvent."""
    return (len(name) + 1).to_bytes(2, "little") + name + b"\0" + msgpack.packb(arguments)


class ClientCommandsTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-commands-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        self.port = free_port()
        write_tree(self.cwd, {
            "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
            "resources/probe/kymanifest.lua":
                "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n",
            "resources/probe/server.lua": PROBE,
            "server.cfg": 'endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\nset sv_secret "%s"\n'
                          'add_ace identifier.ip:127.0.0.1 command.hello allow\nensure probe\n'
                          'set rcon_password "pw"\nsets pad1 "x"\nsets pad2 "x"\n'
                          # Rates so low that a slow machine refills nothing
                          # during the test.
                          'set rateLimiter_netCommand_rate 0.1\nset rateLimiter_netCommandFlood_rate 0.1\n'
                          % (self.port, self.port, SECRET),
        })
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("probe ready"), self.server.output)
        self.assertTrue(wait_for_tcp_port(self.port), self.server.output)
        self.client = GameClient(self.port, self.port, SECRET, "3300001", "ann", b"").connect()
        self.addCleanup(self.client.close)

    def server_print(self):
        """The arguments of the next client event, which must be the server print."""
        packet = self.client.wait_for_message("msgNetEvent")
        self.assertIsNotNone(packet, self.server.output)
        name, arguments = decode_net_event(packet)
        self.assertEqual(name, "__kez_internal:serverPrint")
        return msgpack.unpackb(arguments)

    def probe_lines(self, tag, count):
        """The probe's first `count` lines starting with the tag, waiting for them."""
        deadline = time.monotonic() + 20
        while True:
            lines = [line for line in lines_on(self.server.output, "script:probe") if line.startswith(tag + "\t")]
            if len(lines) >= count or time.monotonic() > deadline:
                return lines
            time.sleep(0.02)

    def test_commands_come_back_printed_and_unknown_ones_reach_scripts(self):
        self.client.send("msgServerCommand", command(b"sv_hostname"))
        self.assertEqual(self.server_print(), ["Access denied for command sv_hostname.\n"])
        self.assertNotIn("Access denied for command sv_hostname.", self.server.output, "forwarded, not shown")

        # What scripts print while a client's command runs goes back to the
        # client with the command's output, not to the console.
        net_id = self.client.net_id
        self.client.send("msgServerCommand", command(b"hello big world"))
        self.assertEqual(self.server_print(), [
            "script command\thello\tbig,world\nfallback\t%d\thello big world\n" % net_id])
        self.client.send("msgServerCommand", command(b"other thing"))
        self.assertEqual(self.server_print(), ["fallback\t%d\tother thing\n" % net_id],
                         "no command.other for the client")
        self.assertEqual([line for line in lines_on(self.server.output, "script:probe") if "fallback" in line], [])

        self.client.send("msgServerEvent", event(b"probe:ping", ["a", 2]))
        self.assertEqual(self.probe_lines("event from", 1), ["event from\t%d\ta\t2" % net_id])

        done = subprocess.run(["curl", "-s", "--max-time", "20", "http://127.0.0.1:%d/players.json" % self.port],
                              stdout=subprocess.PIPE, timeout=30, check=True)
        players = json.loads(done.stdout)
        self.assertEqual([(p["id"], p["name"]) for p in players], [(net_id, "ann")])
        self.assertIsInstance(players[0]["ping"], int)
        self.assertNotIn(b"127.0.0.1", done.stdout)

    def test_a_flood_of_commands_drops_the_client(self):
        # Burst 14, then the flood limit's 45 refusals pass silently; the
        # next refusal drops (the exact count is the unit tests').
        self.client.send("msgServerCommand", command(b""), copies=150)
        self.assertTrue(self.client.wait_for_disconnect(), self.server.output)
        self.assertEqual(self.probe_lines("dropped", 1), ["dropped\tReliable server command overflow."])

    def ask(self, request):
        """The server's reply to one out-of-band datagram."""
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            s.settimeout(20)
            s.sendto(PREFIX + request, ("127.0.0.1", self.port))
            return s.recv(65536)

    def test_getstatus_leaves_out_player_lines_that_would_not_fit(self):
        self.addCleanup(GameClient(self.port, self.port, SECRET, "3300002", "bob", b"").connect().close)
        lines = [b'0 0 "ann"', b'0 0 "bob"']
        reply = self.ask(b"getstatus")
        self.assertEqual(sorted(reply.split(b"\n")[2:-1]), lines)
        # Longer pads make the reply with both lines one byte too long; two
        # of them, as the server reads only the first 4096 bytes of a datagram.
        grow = MAXIMUM_DATAGRAM + 1 - len(reply)
        pads = {b"pad1": b"x" * (1 + grow // 2), b"pad2": b"x" * (1 + grow - grow // 2)}
        for name, pad in pads.items():
            self.assertEqual(self.ask(b"rcon pw sets %s %s" % (name, pad)), PREFIX + b"print ")
        reply = self.ask(b"getstatus")
        self.assertEqual(len(reply), MAXIMUM_DATAGRAM + 1 - len(lines[0]) - 1)
        parts = reply.split(b"\n")
        self.assertEqual(len(parts), 4, reply[:200])
        self.assertIn(parts[2], lines)
        for name, pad in pads.items():
            self.assertIn(b"\\%s\\%s\\" % (name, pad), parts[3])

    def init_connect(self, guid, name):
        """The documents that an initConnect with a valid ticket is answered."""
        fields = {"method": "initConnect", "guid": guid, "name": name, "ticket": ticket(SECRET, guid, name)}
        url = "http://127.0.0.1:%d/client" % self.port
        with urllib.request.urlopen(url, urllib.parse.urlencode(fields).encode(), timeout=20) as response:
            return [json.loads(line) for line in response.read().decode().split("\r\n") if line]

    def test_no_name_adds_a_line_or_a_field_to_the_status_answer(self):
        refused = ['evil\n0 0 "fake"', "nul\0byte", "cr\rhere", "tab\there", "del\x7fhere", "c1\u0085here"]
        for i, name in enumerate(refused):
            self.assertEqual(self.init_connect("33001%02d" % i, name),
                             [{"error": "Player names may not hold control characters."}], repr(name))
        # Quotes and backslashes get in; the player line shows a double quote
        # as a single one, where it would end the quoted name.
        quoted = 'a" 5 "b\\c'
        self.addCleanup(GameClient(self.port, self.port, SECRET, "3300002", quoted, b"").connect().close)
        parts = self.ask(b"getstatus").split(b"\n")
        self.assertEqual(len(parts), 5, parts)
        self.assertEqual(sorted(parts[2:4]), [b'0 0 "a\' 5 \'b\\c"', b'0 0 "ann"'])
        self.assertTrue(parts[4].startswith(b"\\"), parts[4][:40])
        done = subprocess.run(["curl", "-s", "--max-time", "20", "http://127.0.0.1:%d/players.json" % self.port],
                              stdout=subprocess.PIPE, timeout=30, check=True)
        self.assertEqual(sorted(p["name"] for p in json.loads(done.stdout)), sorted(["ann", quoted]))

    def test_a_flood_of_votes_shows_at_most_one_vote_a_second(self):
        started = time.monotonic()
        self.client.send("msgHeHost", struct.pack("<II", 999, 0), copies=1000)
        # A command sent after them on the same channel comes back once all
        # of them were handled.
        self.client.send("msgServerCommand", command(b"sv_hostname"))
        self.server_print()
        # Another client's vote is shown all the same.
        other = GameClient(self.port, self.port, SECRET, "3300002", "bob", b"").connect()
        self.addCleanup(other.close)
        other.send("msgHeHost", struct.pack("<II", 998, 0))
        self.assertTrue(self.server.wait_for_output("Got a late vouch for 998, who doesn't exist."),
                        self.server.output)
        shown = self.server.output.count("Got a late vouch for 999, who doesn't exist.")
        self.assertGreaterEqual(shown, 1)
        self.assertLessEqual(shown, int(time.monotonic() - started) + 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
