#!/usr/bin/env python3
"""The console's log file (`con_logFile`) under log rotation, while stock
ENet players join: moved away (logrotate's default, with and without a new
file made in its place) and copied then truncated in place (logrotate's
copytruncate). Every console line goes to the file at the path, without
colours even when the console has them, and a truncated file has no gap of
NUL bytes before its next line.
"""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, wait_for, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import GameClient  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

SECRET = "log-secret"
TREE = {"resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n"}


class LogFileTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-log-"
    scratch_dir = SCRATCH_DIR

    def read(self, name):
        path = os.path.join(self.cwd, name)
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def join(self, guid, name):
        client = GameClient(self.port, self.port, SECRET, guid, name, b"").connect()
        self.addCleanup(client.close)
        line = b"Player %s (id %d) joined from 127.0.0.1:" % (name.encode(), client.net_id)
        self.assertTrue(wait_for(lambda: line in self.read("server.log")), self.read("server.log")[-2000:])
        return line

    def test_rotated_both_ways_while_players_join(self):
        self.port = free_port()
        write_tree(self.cwd, TREE)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write('set con_logFile server.log\nendpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n'
                    'set sv_secret "%s"\n' % (self.port, self.port, SECRET))
        env = {key: value for key, value in os.environ.items() if key != "NO_COLOR"}
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE, env=env)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("is ready"), server.output)
        self.assertTrue(wait_for_tcp_port(self.port), server.output)

        first = self.read("server.log")
        # The file opens in the first reading of the configuration: the
        # start-up lines are in it, without the console's colours.
        self.assertIn(b"Listening on TCP 127.0.0.1:%d." % self.port, first)
        self.assertNotIn(b"\x1b[", first)
        with server.lock:
            self.assertIn(b"\x1b[", b"".join(server.chunks))
        ann = self.join("6600001", "ann")

        # Moved away, nothing made in its place.
        os.rename(os.path.join(self.cwd, "server.log"), os.path.join(self.cwd, "server.log.1"))
        bob = self.join("6600002", "bob")
        # Moved away, an empty file made in its place.
        os.rename(os.path.join(self.cwd, "server.log"), os.path.join(self.cwd, "server.log.2"))
        open(os.path.join(self.cwd, "server.log"), "w").close()
        cy = self.join("6600003", "cy")
        # Copied, then truncated in place.
        shutil.copyfile(os.path.join(self.cwd, "server.log"), os.path.join(self.cwd, "server.log.3"))
        os.truncate(os.path.join(self.cwd, "server.log"), 0)
        dee = self.join("6600004", "dee")

        self.assertIn(ann, self.read("server.log.1"))
        self.assertNotIn(bob, self.read("server.log.1"))
        self.assertIn(bob, self.read("server.log.2"))
        self.assertIn(cy, self.read("server.log.3"))
        last = self.read("server.log")
        self.assertNotIn(b"\0", last)
        self.assertNotIn(cy, last)
        self.assertTrue(last.startswith(b"["), last[:200])
        self.assertIn(dee, last)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
