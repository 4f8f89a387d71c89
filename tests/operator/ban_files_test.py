#!/usr/bin/env python3
"""The ban list's files as a hostile or unlucky party leaves them, end to end.

Each case puts files in a fresh server folder and starts the real server
(as `nobody` where a user other than root is the point), then checks what
the console says on the channel `bans`, which of the banned players a stock
ENet peer stands for are still refused at initConnect and which join, the
number a new ban gets, and what is left in the folder. Each player comes from
an address of its own on the loopback (127.0.N.M), so each ban refuses only
its own player.
"""

import json
import os
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, lines_on, wait_for, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import GameClient, initconnect  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

SECRET = "ban-files-secret"
TREE = {"resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n"}
NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
MOST_NUMBER = 2 ** 53 - 1


def entry(number, address, **changes):
    ban = {"id": number, "identifiers": ["ip:" + address], "name": "p%s" % number, "reason": "ban %s" % number,
           "since": 1700000000, "until": None, "by": "console"}
    ban.update(changes)
    return ban


def document(entries, next_id=None):
    text = {"bans": entries}
    if next_id is not None:
        text["nextId"] = next_id
    return json.dumps(text, indent=2) + "\n"


def address(n):
    return "127.0.%d.%d" % (1 + n // 250, 1 + n % 250)


def admit(port, source, guid):
    """initConnect from the source address: the refusal, or None and the
    connection token."""
    final = initconnect(port, SECRET, guid, "player" + guid, source)[-1]
    return final.get("error"), final.get("token")


class BanFilesCase(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-ban-files-"
    scratch_dir = SCRATCH_DIR

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # nobody reaches the server's files through the scratch folder.
        os.chmod(cls.root, 0o755)

    def setUp(self):
        super().setUp()
        os.chmod(self.cwd, 0o755)
        write_tree(self.cwd, TREE)
        self.guid = 7700000

    def start(self, as_nobody=False, folder=None):
        folder = folder or self.cwd
        port = free_port()
        with open(os.path.join(folder, "server.cfg"), "w") as f:
            f.write('endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\nset sv_secret "%s"\n'
                    % (port, port, SECRET))
        command = NOBODY + [self.binary] if as_nobody else [self.binary]
        if as_nobody:
            for root, folders, files in os.walk(folder):
                for name in [root] + [os.path.join(root, f) for f in folders + files]:
                    if not name.endswith("bans.json"):
                        os.chown(name, 65534, 65534)
        server = Server(command[0], command[1:] + ["+exec", "server.cfg"], folder, stdin=subprocess.PIPE,
                        env=dict(os.environ, HOME=folder))
        server.port = port
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("is ready:"), server.output)
        self.assertTrue(wait_for_tcp_port(port), server.output)
        return server

    def stop(self, server):
        server.send("quit")
        code, output = server.finish(60)
        self.assertEqual(code, 1, output)
        return output

    def bans_said(self, server):
        return "\n".join(lines_on(server.output, "bans"))

    def refusal(self, server, n):
        """What the player at address(n) is told; None when a stock ENet peer
        joins in its name."""
        self.guid += 1
        error, token = admit(server.port, address(n), str(self.guid))
        if error is not None:
            return error
        client = GameClient(server.port, server.port, SECRET, str(self.guid), "player%d" % self.guid, b"")
        client.connect(token=token)
        client.close()
        return None

    def assert_refused(self, server, refused, admitted):
        for n in refused:
            self.assertEqual(self.refusal(server, n), "You are banned from this server: ban %d. The ban does not end."
                             % n, "player %d (%s)\n%s" % (n, address(n), server.output))
        for n in admitted:
            self.assertIsNone(self.refusal(server, n), "player %d (%s)\n%s" % (n, address(n), server.output))

    def ban_number(self, server, n):
        """Bans address(n) from the console: the number it is given."""
        server.send("ban ip:%s ban %d" % (address(n), n))
        line = "Banned #"
        self.assertTrue(server.wait_for_output("(ip:%s), permanent: ban %d" % (address(n), n)), server.output)
        said = [text for text in lines_on(server.output, "bans")
                if text.startswith(line) and "(ip:%s)" % address(n) in text]
        return int(said[-1][len(line):].split()[0])

    def path(self, name="bans.json"):
        return os.path.join(self.cwd, name)

    def read(self, name="bans.json"):
        with open(self.path(name), "rb") as f:
            return f.read()

    def numbers_in_file(self):
        with open(self.path()) as f:
            return [ban["id"] for ban in json.load(f)["bans"]]


class HostileBanFileTest(BanFilesCase):
    def test_a_file_the_server_may_not_open_is_left_and_its_bans_come_back_when_it_may(self):
        text = document([entry(n, address(n)) for n in range(1, 15)], 15).encode()
        with open(self.path(), "wb") as f:
            f.write(text)
        os.chmod(self.path(), 0o600)

        server = self.start(as_nobody=True)
        said = self.bans_said(server)
        self.assertIn("Could not read the ban list %s: Permission denied. It is left as it is and refuses no one here"
                      % self.path(), said)
        self.assertIn("Mend it (the server runs as nobody) and restart.", said)
        server.send("banlist")
        self.assertTrue(server.wait_for_output("This server writes nothing to the ban list %s: it could not be read "
                                               "at start (Permission denied)." % self.path()), server.output)
        self.ban_number(server, 20)
        self.assertTrue(server.wait_for_output("The ban list is not written on this server (it could not be read at "
                                               "start (Permission denied)): the ban holds until the server stops."),
                        server.output)
        self.assert_refused(server, [20], [1, 14])
        self.stop(server)

        self.assertEqual(self.read(), text)
        status = os.stat(self.path())
        self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode)), (0, 0o600))
        self.assertFalse(os.path.exists(self.path("bans.json.unreadable")))

        # Mended, the file's fourteen bans refuse their players again.
        os.chown(self.path(), 65534, 65534)
        server = self.start(as_nobody=True)
        self.assertEqual(self.bans_said(server), "")
        self.assert_refused(server, [1, 7, 14], [20])
        self.assertEqual(self.ban_number(server, 21), 15)

    def test_a_file_cut_short_keeps_every_ban_before_the_cut(self):
        text = document([entry(n, address(n)) for n in range(1, 17)], 17)
        cut = text.index('"ip:%s"' % address(10))
        with open(self.path(), "w") as f:
            f.write(text[:cut])

        server = self.start()
        said = self.bans_said(server)
        self.assertIn("%s: it is cut short or broken at byte %d" % (self.path(), cut), said)
        self.assertIn("bans[9] and what follows it are not read", said)
        self.assertIn("%s is kept as it was as %s.unreadable; the ban list holds 9 bans now." % (self.path(),
                                                                                                self.path()), said)
        self.assert_refused(server, range(1, 10), [10, 16])
        # Past #10, whose entry the cut left half written; no file holds a
        # higher one.
        self.assertEqual(self.ban_number(server, 30), 11)
        self.stop(server)
        self.assertEqual(self.read("bans.json.unreadable").decode(), text[:cut])
        self.assertEqual(self.numbers_in_file(), list(range(1, 10)) + [11])

    def test_a_member_of_the_wrong_kind_refuses_its_entry_alone_or_is_put_right(self):
        entries = [
            entry(1, address(1), id="1"),
            entry(2, address(2), identifiers="ip:" + address(2)),
            entry(3, address(3), until="tomorrow"),
            entry(4, address(4), identifiers=[address(4), 4]),
            entry(5, address(5), name=["x"]),
            entry(6, address(6), since="yesterday"),
            entry(7, address(7), by={"who": 1}),
            entry(8, address(8)),
        ]
        with open(self.path(), "w") as f:
            f.write(document(entries, 9))

        server = self.start()
        said = self.bans_said(server)
        for line in ['bans[0] is refused: its "id" is "1", not a whole number from 1 to %d.' % MOST_NUMBER,
                     'bans[1] (#2) is refused: its "identifiers" is "ip:%s", not a list' % address(2),
                     'bans[2] (#3) is refused: its "until" is "tomorrow", neither a whole number of seconds nor null.',
                     'bans[3] (#4) is refused: its "identifiers" holds 4, not a text',
                     'bans[4] (#5): its "name" is ["x"], not a text: it reads "" now.',
                     'bans[5] (#6): its "since" is "yesterday", not a whole number of seconds: it is 0 now.',
                     'bans[6] (#7): its "by" is {"who":1}, not a text: it reads "" now.']:
            self.assertIn("%s: %s" % (self.path(), line), said)
        self.assert_refused(server, [5, 6, 7, 8], [1, 2, 3, 4])
        self.assertEqual(self.ban_number(server, 30), 9)

    def test_negative_and_huge_numbers(self):
        entries = [
            entry(1, address(1), id=-1),
            entry(2, address(2), id=0),
            entry(3, address(3), id=MOST_NUMBER + 1),
            entry(4, address(4), id=4, until=-5),
            entry(5, address(5), id=5, until=2 ** 62),
            entry(6, address(6), id=6),
        ]
        with open(self.path(), "w") as f:
            f.write(document(entries, 4294967295))

        server = self.start()
        said = self.bans_said(server)
        self.assertIn('bans[0] is refused: its "id" is -1, not a whole number from 1 to %d.' % MOST_NUMBER, said)
        self.assertIn('bans[1] is refused: its "id" is 0, not', said)
        self.assertIn('bans[2] is refused: its "id" is %d, not' % (MOST_NUMBER + 1), said)
        self.assertEqual(self.refusal(server, 5), "You are banned from this server: ban 5. The ban ends at "
                                                  "4611686018427387904 seconds after 1970 (UTC).")
        self.assert_refused(server, [6], [1, 2, 3, 4])
        # 4294967295 is read as it is, not as -1 or 0, and the next goes past it.
        self.assertEqual(self.ban_number(server, 30), 4294967295)
        self.assertEqual(self.ban_number(server, 31), 4294967296)

    def test_each_broken_file_in_turn_is_kept_and_numbers_go_past_both(self):
        first = document([entry(1, address(1)), 5, entry(12, address(12))], 13)
        second = document([entry(20, address(20)), {"id": 25}])
        for text in (first, second):
            with open(self.path(), "w") as f:
                f.write(text)
            server = self.start()
            self.assertIn("is refused", self.bans_said(server))
            self.stop(server)
        self.assertEqual(self.read("bans.json.unreadable").decode(), first)
        self.assertEqual(self.read("bans.json.unreadable.2").decode(), second)

        # A fresh file by hand: #25 is in the second copy alone.
        with open(self.path(), "w") as f:
            f.write(document([entry(20, address(20))]))
        server = self.start()
        self.assert_refused(server, [20], [1, 12])
        self.assertEqual(self.ban_number(server, 30), 26)

    def test_a_hundred_thousand_bans(self):
        entries = [entry(n, "10.%d.%d.%d" % (n >> 16, (n >> 8) & 255, n & 255)) for n in range(1, 100001)]
        entries[0] = entry(1, address(1))
        entries[-1] = entry(100000, address(2), reason="ban 2")
        with open(self.path(), "w") as f:
            f.write(document(entries, 100001))

        server = self.start()
        self.assertEqual(self.bans_said(server), "")
        self.assertEqual(self.refusal(server, 1), "You are banned from this server: ban 1. The ban does not end.")
        self.assertEqual(self.refusal(server, 2), "You are banned from this server: ban 2. The ban does not end.")
        self.assertIsNone(self.refusal(server, 3))
        self.assertEqual(self.ban_number(server, 3), 100001)
        server.send("unban 5")
        self.assertTrue(server.wait_for_output("Lifted ban #5 "), server.output)
        self.stop(server)
        numbers = self.numbers_in_file()
        self.assertEqual((len(numbers), numbers[-1], 5 in numbers), (100000, 100001, False))
        self.assertEqual(self.read("bans.json.journal"), b"")

    def test_a_pipe_in_the_file_s_place_does_not_hold_the_server_up(self):
        os.mkfifo(self.path())
        server = self.start()
        self.assertIn("Could not read the ban list %s: it is not a regular file." % self.path(),
                      self.bans_said(server))
        self.assertEqual(self.ban_number(server, 1), 1)
        self.assert_refused(server, [1], [])

    def test_a_second_server_in_the_folder_refuses_the_list_s_bans_but_writes_nothing(self):
        with open(self.path(), "w") as f:
            f.write(document([entry(1, address(1))], 2))
        first = self.start()
        self.assertEqual(self.ban_number(first, 2), 2)
        # The file is written a moment after the console line.
        self.assertTrue(wait_for(lambda: self.numbers_in_file() == [1, 2]), first.output)
        before = self.read()

        second = self.start()
        self.assertIn("The ban list %s: another server (process %d) holds its lock %s.lock. This server refuses the "
                      "players the list bans but writes nothing to it" % (self.path(), first.process.pid,
                                                                          self.path()),
                      self.bans_said(second))
        self.assert_refused(second, [1, 2], [3])
        self.assertEqual(self.ban_number(second, 3), 3)
        self.assertTrue(second.wait_for_output("The ban list is not written on this server (another server (process "
                                               "%d) holds its lock" % first.process.pid), second.output)
        self.assert_refused(second, [3], [])
        self.assertEqual(self.read(), before)

        # The first goes on numbering and writing as if alone.
        self.assertEqual(self.ban_number(first, 4), 3)
        self.stop(first)
        self.stop(second)
        self.assertEqual(self.numbers_in_file(), [1, 2, 3])
        with open(self.path()) as f:
            self.assertEqual(json.load(f)["bans"][2]["identifiers"], ["ip:" + address(4)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
