#!/usr/bin/env python3
"""The ban list, end to end, with stock ENet players (tests/support/game_client.py).

`ban` of a connected player kicks it at once and refuses everyone who holds
one of its identifiers at initConnect, with the reason, before and after a
restart (the list is bans.json in the server's folder); `unban` lets them
in again; a timed ban refuses with its end and then lets in; the native
TempBanPlayer bans for a day, whatever bytes its reason holds; a player may
not run `ban`. A duration mistyped bans nothing; a range of addresses
(IPv4 or IPv6) refuses every address in it; a ban the console said was made
outlives a kill -9 at once after. Players come from 127.0.0.1 unless a test
gives them an address of their own on the loopback. A player granted
a resource's command bans through it, and a failing command of a player's
is told to the player in one line: the ban line, the command's warnings and
its error reach the console and the log file, naming the player.
"""

import json
import os
import socket
import subprocess
import sys
import unittest

import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import (Server, ServerTestCase, bindable, claimed_port, free_port, lines_on, wait_for,  # noqa: E402
                     wait_for_tcp_port, write_tree)
from game_client import GameClient, decode_net_event, initconnect  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

SECRET = "bans-secret"
PROBE = """
AddEventHandler('playerDropped', function(reason) print('dropped', reason) end)
RegisterCommand('tb', function(source, args)
	TempBanPlayer(args[1], table.concat(args, ' ', 2))
end, true)
RegisterCommand('tbbytes', function(source, args)
	TempBanPlayer(args[1], 'bad \\255\\254 bytes')
end, true)
RegisterCommand('tban', function(source, args)
	TempBanPlayer(args[1], table.concat(args, ' ', 2))
end, true)
RegisterCommand('broken', function(source, args)
	print('before')
	error('the command broke')
end, false)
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


def accepts(host, port):
    """Whether host:port takes a TCP connection now."""
    try:
        socket.create_connection((host, port), timeout=1).close()
        return True
    except OSError:
        return False


def refusal(port, guid, name, source=None, host="127.0.0.1"):
    """The error a player is refused with, or None when it is admitted; from
    the source address when one is given."""
    return initconnect(port, SECRET, guid, name, source, host)[0].get("error")


class BanCase(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-bans-"
    scratch_dir = SCRATCH_DIR

    def start(self, extra=""):
        write_tree(self.cwd, TREE)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write(config(self.port) + extra)
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("probe ready"), server.output)
        self.assertTrue(wait_for_tcp_port(self.port), server.output)
        return server

    def setUp(self):
        super().setUp()
        self.port = free_port()

    def connect(self, guid, name, source=None):
        client = GameClient(self.port, self.port, SECRET, guid, name, b"", source=source).connect()
        self.addCleanup(client.close)
        return client

    def bans_file(self):
        with open(os.path.join(self.cwd, "bans.json")) as f:
            return json.load(f)["bans"]

    def bans_file_once(self, holds):
        """The file's bans once holds(bans) is true: the list writes its file
        a moment after the console says a change is made."""
        def written():
            try:
                bans = self.bans_file()
            except FileNotFoundError:
                return None
            return (bans,) if holds(bans) else None
        found = wait_for(written)
        self.assertIsNotNone(found, self.servers[-1].output if self.servers else "")
        return found[0]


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
                          for ban in self.bans_file_once(lambda bans: bans)],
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
        self.bans_file_once(lambda bans: bans == [])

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
        [ban] = self.bans_file_once(lambda bans: bans)
        self.assertEqual((ban["identifiers"], ban["name"], ban["reason"], ban["by"]),
                         (["ip:127.0.0.1"], "dee", "griefing", "resource probe"))
        self.assertEqual(ban["until"] - ban["since"], 24 * 3600)
        self.assertTrue((refusal(self.port, "5500005", "eve") or "").startswith("You are banned from this server: "
                                                                               "griefing."))


class BanWordsTest(BanCase):
    def test_a_mistyped_duration_bans_nothing_and_says_the_forms(self):
        server = self.start()
        for word, problem in (("7D", "7D is not a length of time"), ("1y", "1y is not a length of time"),
                              ("7days", "7days is not a length of time"), ("0d", "0d is no time at all"),
                              ("-1d", "-1d is not a length of time"), ("1.5h", "1.5h is not a length of time"),
                              ("6000w", "6000w is longer than 100 years")):
            server.send("ban ip:127.0.0.1 %s cheating" % word)
            self.assertTrue(server.wait_for_output(
                "%s: a length is a whole number above 0 and one of s, m, h, d or w (30s, 10m, 12h, 7d, 2w), at "
                "most 100 years; \"permanent\" bans for good. Nothing was banned." % problem), server.output)
        server.send("ban ip:127.0.0.1/40 cheating")
        self.assertTrue(server.wait_for_output("ip:127.0.0.1/40 is no address to ban: /40 is not a prefix length "
                                               "from 0 to 32. Nothing was banned."), server.output)
        server.send("banlist")
        self.assertTrue(server.wait_for_output("No bans."), server.output)
        self.assertIsNone(refusal(self.port, "5500010", "fay"))

        # A reason that starts with a number follows a duration.
        server.send("ban ip:127.0.0.1 permanent 3 strikes")
        self.assertTrue(server.wait_for_output("Banned #1 (ip:127.0.0.1), permanent: 3 strikes"), server.output)
        self.assertEqual(refusal(self.port, "5500010", "fay"),
                         "You are banned from this server: 3 strikes. The ban does not end.")
        self.assertNotIn("7D", json.dumps(self.bans_file_once(lambda bans: bans)))

    def test_a_range_refuses_every_address_in_it(self):
        server = self.start()
        server.send("ban ip:127.0.4.0/24 the whole block")
        self.assertTrue(server.wait_for_output("Banned #1 (ip:127.0.4.0/24), permanent: the whole block"),
                        server.output)
        refused = "You are banned from this server: the whole block. The ban does not end."
        for source in ("127.0.4.0", "127.0.4.7", "127.0.4.255"):
            self.assertEqual(refusal(self.port, "5500020", "gus", source), refused, source)
        for source in ("127.0.3.255", "127.0.5.0", "127.0.0.1"):
            self.assertIsNone(refusal(self.port, "5500020", "gus", source), source)
        server.send("ban ip:127.0.6.9/24 typo")
        self.assertTrue(server.wait_for_output("ip:127.0.6.9/24 is no address to ban: it has bits set past its first "
                                               "24: the range is ip:127.0.6.0/24. Nothing was banned."),
                        server.output)
        # Lifting one address lifts its own ban, not the range it is in.
        server.send("unban ip:127.0.4.7")
        self.assertTrue(server.wait_for_output("No ban holds ip:127.0.4.7; banlist lists them."), server.output)
        server.send("unban ip:127.0.4.0/24")
        self.assertTrue(server.wait_for_output("Lifted ban #1 (ip:127.0.4.0/24)"), server.output)
        self.assertIsNone(refusal(self.port, "5500020", "gus", "127.0.4.7"))

    def test_an_ipv6_prefix_refuses_the_addresses_in_it(self):
        # Free on [::1] as well, which free_port does not look at.
        self.port = claimed_port(lambda port: bindable(socket.SOCK_STREAM, "127.0.0.1", port)
                                 and bindable(socket.SOCK_DGRAM, "127.0.0.1", port)
                                 and bindable(socket.SOCK_STREAM, "::1", port))
        server = self.start('endpoint_add_tcp "[::1]:%d"\n' % self.port)
        # Each endpoint starts listening on its own a moment after the
        # configuration asked for it.
        self.assertTrue(wait_for(lambda: accepts("::1", self.port)), server.output)
        self.assertIsNone(refusal(self.port, "5500030", "hal", host="::1"), server.output)
        server.send("ban ip:2001:db8::/32 elsewhere")
        server.send("ban ip:0::/64 loopback block")
        self.assertTrue(server.wait_for_output("Banned #2 (ip:0::/64), permanent: loopback block"), server.output)
        self.assertEqual(refusal(self.port, "5500030", "hal", host="::1"),
                         "You are banned from this server: loopback block. The ban does not end.")
        self.assertIsNone(refusal(self.port, "5500030", "hal"))


class BanDurabilityTest(BanCase):
    def test_a_ban_said_made_outlives_a_kill_at_once_after(self):
        # A list big enough that its file takes a while to write.
        entries = [{"id": n, "identifiers": ["ip:10.%d.%d.%d" % (n >> 16, (n >> 8) & 255, n & 255)], "name": "",
                    "reason": "old", "since": 1700000000, "until": None, "by": "console"} for n in range(1, 30001)]
        with open(os.path.join(self.cwd, "bans.json"), "w") as f:
            json.dump({"bans": entries, "nextId": 30001}, f)
        for round in range(3):
            server = self.start()
            source = "127.0.7.%d" % (round + 1)
            server.send("ban ip:%s round %d" % (source, round))
            self.assertTrue(server.wait_for_output("Banned #%d (ip:%s)" % (30001 + round, source)), server.output)
            server.kill()
            server = self.start()
            for earlier in range(round + 1):
                self.assertEqual(refusal(self.port, "5500040", "ida", "127.0.7.%d" % (earlier + 1)),
                                 "You are banned from this server: round %d. The ban does not end." % earlier)
            server.kill()

    def test_a_script_s_reason_of_any_bytes_is_kept(self):
        server = self.start()
        jo = self.connect("5500050", "jo")
        server.send("tbbytes %d" % jo.net_id)
        self.assertTrue(jo.wait_for_disconnect(), server.output)
        self.assertTrue(server.wait_for_output("Banned #1 jo (ip:127.0.0.1), until "), server.output)
        server.send("quit")
        code, output = server.finish(60)
        self.assertEqual(code, 1, output)
        [ban] = self.bans_file()
        self.assertEqual(ban["reason"], "bad \ufffd\ufffd bytes")


def command(line):
    """A msgServerCommand's body."""
    return len(line).to_bytes(2, "little") + line + b"\0\0\0\0"


class PlayerCommandTest(BanCase):
    """What a player's command prints reaches the player, and its bans,
    warnings and errors the console and the log file as well, naming the
    player; an error reaches the player as one line."""

    def server_print(self, client, server):
        """The text of the next server print; other client events (a
        dropped player's) are passed over."""
        while True:
            packet = client.wait_for_message("msgNetEvent")
            self.assertIsNotNone(packet, server.output)
            name, arguments = decode_net_event(packet)
            if name == "__kez_internal:serverPrint":
                return msgpack.unpackb(arguments)[0]

    def log_lines(self, count_of, text):
        """The log file's lines once `count_of` of them hold the text."""
        path = os.path.join(self.cwd, "server.log")

        def holding():
            with open(path, errors="replace") as f:
                return [line for line in f.read().splitlines() if text in line]
        self.assertTrue(wait_for(lambda: len(holding()) >= count_of), holding())
        return holding()

    def test_a_granted_players_ban_and_failing_command_reach_the_console_and_the_log(self):
        server = self.start("set con_logFile server.log\nadd_ace identifier.ip:127.0.0.1 command.tban allow\n")
        ann = self.connect("5500011", "ann")
        bob = self.connect("5500012", "bob", source="127.0.0.2")
        ran = "Player ann (id %d) ran " % ann.net_id

        ann.send("msgServerCommand", command(b"tban %d cheating" % bob.net_id))
        self.assertTrue(bob.wait_for_disconnect(), server.output)
        self.assertIn("Banned #1 bob (ip:127.0.0.2), until ", self.server_print(ann, server))
        banned = ran + "tban: Banned #1 bob (ip:127.0.0.2), until "
        self.assertTrue(server.wait_for_output(banned), server.output)
        self.assertTrue(any(line.startswith(banned) for line in lines_on(server.output, "bans")), server.output)
        self.assertTrue(self.log_lines(1, banned)[0].startswith("[                bans] "))

        # A warning of the command's.
        ann.send("msgServerCommand", command(b"tban 4000 nobody"))
        warned = self.server_print(ann, server)
        self.assertIn("Warning", warned)
        self.assertTrue(server.wait_for_output(ran + "tban: Warning: "), server.output)
        self.log_lines(1, ran + "tban: Warning: ")

        # The failing command's error, with its stack, is the operator's;
        # the player is told in one line, with no stack and no path.
        ann.send("msgServerCommand", command(b"broken"))
        self.assertEqual(self.server_print(ann, server),
                         "before\nError: the command broken failed; the server's console says why.\n")
        self.assertTrue(server.wait_for_output("the command broke"), server.output)
        failed = [line for line in server.output.splitlines() if ran + "broken: " in line]
        self.assertEqual(len(failed), 1, server.output)
        self.assertIn("the command broke", failed[0])
        self.assertNotIn("before", lines_on(server.output, "script:probe"), "the plain line stays the player's")
        self.log_lines(1, "the command broke")
        self.assertIsNone(server.process.poll())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
