#!/usr/bin/env python3
"""Stopping the server, as the players see it.

Fifty stock ENet players have joined; `quit` on the console, and SIGTERM
from a service manager, end the server only once every player has been sent
the drop datagram with "Server shutting down: " and the reason, and a
resource's playerDropped handler has seen each of them leave with the reason
code 7.
"""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, write_tree  # noqa: E402
from game_client import GameClient  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

SECRET = "shutdown-secret"
PLAYERS = 50
MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
WATCHER = """
AddEventHandler('playerDropped', function(reason, resource, code)
	print(('dropped %s/%s/%s/%d'):format(source, reason, resource, code))
end)
"""



class ShutdownTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-shutdown-"
    scratch_dir = SCRATCH_DIR

    def join_players(self):
        tcp, udp = free_port(), free_port()
        cwd = os.path.join(self.cwd, str(tcp))
        write_tree(cwd, {
            "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
            "resources/dropwatch/kymanifest.lua": MANIFEST,
            "resources/dropwatch/server.lua": WATCHER,
            "server.cfg": 'endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n'
                          'set sv_secret "%s"\nset sv_maxClients 64\nensure dropwatch\n' % (tcp, udp, SECRET),
        })
        server = Server(self.binary, ["+exec", "server.cfg"], cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("Started resource dropwatch"), server.output)
        players = []
        for number in range(PLAYERS):
            player = GameClient(tcp, udp, SECRET, str(3500000 + number), "p%d" % number, b"").connect()
            self.addCleanup(player.close)
            player.announced = []

            def out_of_band(address, data, player=player):
                if bytes(data[:4]) != b"\xff\xff\xff\xff":
                    return False
                player.announced.append(bytes(data))
                return True
            player.host.intercept = out_of_band
            players.append(player)
        return server, players

    def test_quit_and_sigterm_drop_every_player_with_the_reason_before_the_server_ends(self):
        stops = (
            ("quit", lambda server: server.send("quit"), "Quit command executed."),
            ("SIGTERM", lambda server: server.signal(signal.SIGTERM), "SIGTERM received"),
        )
        for name, stop, reason in stops:
            with self.subTest(stop=name):
                server, players = self.join_players()
                stop(server)
                code, output = server.finish(timeout=60)
                self.assertEqual(code, 1, output)

                # Everything was sent before the process ended: it waits in
                # the players' sockets.
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline and not all(player.announced for player in players):
                    for player in players:
                        player.pump(0)
                    time.sleep(0.02)
                expected = b"\xff\xff\xff\xfferror Server shutting down: " + reason.encode()
                for player in players:
                    self.assertEqual(player.announced, [expected], (player.name, output))

                # The console keeps one line start for every printing thread, and a script prints its text
                # and its line break apart: SIGTERM's own notice, printed by another thread as the drops
                # begin, can come between them.
                dropped = re.findall(r"dropped (\d+)/Server shutting down: %s/__kez_internal:server/7"
                                     r"(?!\d)" % re.escape(reason), output)
                self.assertEqual(sorted(int(net_id) for net_id in dropped),
                                 sorted(player.net_id for player in players), output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
