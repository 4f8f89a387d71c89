#!/usr/bin/env python3
"""The ban list, end to end, with stock ENet players (tests/support/game_client.py).

`ban` of a connected player kicks it at once and refuses everyone who holds
one of its identifiers at initConnect, with the reason, before and after a
restart (the list is bans.json in the server's folder); `unban` lets them
in again; a timed ban refuses with its end and then lets in; the native
TempBanPlayer bans for a day; a player may not run `ban`. All players here
come from 127.0.0.1, so banning one bans its address for all.
"""

import json
import os
import subprocess
import sys
import unittest
import urllib.parse
import urllib.request

import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, lines_on, wait_for, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import GameClient, decode_net_event, ticket  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

SECRET = "bans-secret"
PROBE = """
AddEventHandler('playerDropped', function(reason) print('dropped', reason) end)
RegisterCommand('tb', function(source, args)
	TempBanPlayer(args[1], table.concat(args, ' ', 2))
end, true)
print('probe ready')
"""
TREE = {
    "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
    "resources/probe/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n",
    "resources/probe/server.lua": PROBE,
}


def config(port):
    return ('endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\nset sv_secret "%s"\nensure probe\n'
            % (port, port, SECRET))


def initconnect(port, guid, name):
    """The documents the server answers a player's initConnect with."""
    fields = {"method": "initConnect", "guid": guid, "name": name, "ticket": ticket(SECRET, guid, name)}
    url = "http://127.0.0.1:%d/client" % port
    with urllib.request.urlopen(url, urllib.parse.urlencode(fields).encode(), timeout=20) as response:
        return [json.loads(line) for line in response.read().decode().split("\r\n") if line]


def refusal(port, guid, name):
    """The error a player is refused with, or None when it is admitted."""
    return initconnect(port, guid, name)[0].get("error")


class BanCase(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-bans-"
    scratch_dir = SCRATCH_DIR

    def start(self):
        write_tree(self.cwd, TREE)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write(config(self.port))
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("probe ready"), server.output)
        self.assertTrue(wait_for_tcp_port(self.port), server.output)
        return server

    def setUp(self):
        super().setUp()
        self.port = free_port()

    def connect(self, guid, name):
        client = GameClient(self.port, self.port, SECRET, guid, name, b"").connect()
        self.addCleanup(client.close)
        return client

    def bans_file(self):
        with open(os.path.join(self.cwd, "bans.json")) as f:
            return json.load(f)["bans"]


class BanTest(BanCase):
    def test_banned_player_is_kicked_and_refused_until_unbanned_across_a_restart(self):
        server = self.start()
        ann = self.connect("5500001", "ann")

        # Only the console and rcon hold the right.
        ann.send("msgServerCommand", len(b"ban 1").to_bytes(2, "little") + b"ban 1" + b"\0\0\0\0")
        packet = ann.wait_for_message("msgNetEvent")
        self.assertIsNotNone(packet, server.output)
        self.assertEqual(msgpack.unpackb(decode_net_event(packet)[1]), ["Access denied for command ban.\n"])

        server.send("ban %d cheating hard" % ann.net_id)
        refused = "You are banned from this server: cheating hard. The ban does not end."
        self.assertTrue(ann.wait_for_disconnect(), server.output)
        self.assertTrue(server.wait_for_output("dropped\t" + refused), server.output)
        self.assertIn("Banned #1 ann (ip:127.0.0.1), permanent: cheating hard", lines_on(server.output, "bans"))
        self.assertIn("Player ann (id %d) left: %s" % (ann.net_id, refused), lines_on(server.output, "players"))
        # Every identifier counts, whoever holds it.
        self.assertEqual(refusal(self.port, "5500002", "bob"), refused)
        self.assertEqual([(ban["identifiers"], ban["name"], ban["reason"], ban["until"], ban["by"])
                          for ban in self.bans_file()],
                         [(["ip:127.0.0.1"], "ann", "cheating hard", None, "console")])

        server.send("quit")
        code, output = server.finish(60)
        self.assertEqual(code, 1, output)

        server = self.start()
        self.assertEqual(refusal(self.port, "5500002", "bob"), refused)
        server.send("banlist")
        self.assertTrue(server.wait_for_output("#1 ann (ip:127.0.0.1), permanent: cheating hard"), server.output)
        server.send("unban 1")
        self.assertTrue(server.wait_for_output("Lifted ban #1 ann"), server.output)
        self.connect("5500002", "bob")
        self.assertEqual(self.bans_file(), [])

    def test_timed_ban_of_an_identifier_refuses_with_its_end_then_ends(self):
        server = self.start()
        server.send("ban ip:127.0.0.1 3s late for dinner")
        self.assertTrue(server.wait_for_output("Banned #1 (ip:127.0.0.1), until "), server.output)
        error = refusal(self.port, "5500003", "cy")
        self.assertRegex(error or "", r"^You are banned from this server: late for dinner\. The ban ends at "
                                      r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\.$")
        wait_for(lambda: refusal(self.port, "5500003", "cy") is None, 15)
        self.connect("5500003", "cy")

    def test_temp_ban_player_bans_for_a_day(self):
        server = self.start()
        dee = self.connect("5500004", "dee")
        server.send("tb %d griefing" % dee.net_id)
        self.assertTrue(dee.wait_for_disconnect(), server.output)
        self.assertTrue(server.wait_for_output("dropped\tYou are banned from this server: griefing. The ban ends at "),
                        server.output)
        [ban] = self.bans_file()
        self.assertEqual((ban["identifiers"], ban["name"], ban["reason"], ban["by"]),
                         (["ip:127.0.0.1"], "dee", "griefing", "resource probe"))
        self.assertEqual(ban["until"] - ban["since"], 24 * 3600)
        self.assertTrue((refusal(self.port, "5500005", "eve") or "").startswith("You are banned from this server: "
                                                                               "griefing."))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
