#!/usr/bin/env python3
"""Players whose network stalls, on the real QuovanServer with fake game
clients.

Eight players each own their ped at one spot, among 600 objects a script
made there, so that every player has over 600 entities in scope. Half of
them stall for 12 seconds (they read and send nothing) while the others go
on: the frames the server keeps for each stay within its bytes, so its
resident memory hardly moves while they are silent, and once they are back
it is where it was. A player back from the stall names the frames it lost,
which the server no longer holds: it is sent its scope afresh (the other
players' peds created anew) and stays.
"""

import os
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tandem_case import TandemCase  # noqa: E402
from game_client import MSG, Clones, decode_clones, player_position_body  # noqa: E402
from harness import rss_kib  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

WATCHER = """
AddEventHandler('entityCreated', function(handle) print('created', handle) end)
AddEventHandler('playerDropped', function(reason) print('dropped', reason) end)
RegisterCommand('crowd', function(_, args)
    for i = 0, tonumber(args[1]) - 1 do
        CreateObjectNoOffset(`prop_bench_01a`, (i % 20) * 3.0, (i // 20) * 3.0, 0.0, true, false, false)
    end
    print('crowd', 'made')
end, true)
print('watcher ready')
"""

PLAYER = 11
CREATE = 1
PLAYERS = 8
OBJECTS = 600
STALL_SECONDS = 12
CLONES_PREFIX = struct.pack("<I", MSG["msgPackedClones"])


class StalledPlayersTest(TandemCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-stalled-"
    scratch_dir = SCRATCH_DIR
    script = WATCHER

    def keep_going(self, clients, seconds, moves):
        """Pumps the clients for the time, each sending its ped's position every second so that the server
        hears from it; the clone frames they were sent are read (and lost ones reported) and let go."""
        deadline = time.monotonic() + seconds
        next_move = 0.0
        while time.monotonic() < deadline:
            if time.monotonic() >= next_move:
                for client in clients:
                    moves[client] += 1
                    client.send_clones(Clones().timestamp(1000 + moves[client]).sync(
                        client.ped, client.ped_id, player_position_body(client.net_id % 10, 1.0)))
                next_move = time.monotonic() + 1.0
            for client in clients:
                client.pump(0)
                client.received = [p for p in client.received if p[:4] != CLONES_PREFIX]
            time.sleep(0.01)

    def test_stalled_players_keep_the_memory_bounded_and_come_back_to_their_scope_afresh(self):
        self.start("legacy")
        clients = []
        for number in range(PLAYERS):
            client = self.client(str(3320001 + number), "p%d" % number)
            given = client.object_ids()
            self.assertIsNotNone(given, "no object ids for p%d" % number)
            ids, _ = given
            self.assertTrue(client.wait_for_clone_frame(), "no clone frame for p%d" % number)
            client.ped, client.ped_id = 0x4000 + number, ids[0]
            clients.append(client)
        for client in clients:
            self.spawn(client, client.ped, client.ped_id, PLAYER, player_position_body(client.net_id % 10, 0.0))
        self.command("crowd %d" % OBJECTS, "crowd\tmade")
        moves = {client: 0 for client in clients}

        stalled, going = clients[:PLAYERS // 2], clients[PLAYERS // 2:]
        # Every player's frames reach their bytes within a few seconds of
        # passes at this scope.
        self.keep_going(clients, 8, moves)
        pid = self.server.process.pid
        before = rss_kib(pid)
        self.keep_going(going, STALL_SECONDS, moves)
        during = rss_kib(pid)
        # 600 entities are about 14 KB a frame: without a bound in bytes the
        # four stalled players alone would keep some 30 MB more by now. The
        # server's pools take a few MB more on a busy machine.
        self.assertLess(during - before, 16 * 1024, (before, during))

        # Back: each reports the frames it lost, and is sent the peds of the
        # players that went on as creations again.
        wanted = {client: {other.ped_id for other in going} for client in stalled}
        deadline = time.monotonic() + 20
        while any(wanted.values()) and time.monotonic() < deadline:
            for client in clients:
                client.pump(0)
                for packet in client.received:
                    if packet[:4] == CLONES_PREFIX and client in wanted:
                        _, commands = decode_clones(packet)
                        wanted[client] -= {c["id"] for c in commands if c["kind"] == CREATE}
                client.received = []
            time.sleep(0.01)
        self.assertFalse(any(wanted.values()), {c.name: ids for c, ids in wanted.items()})
        self.keep_going(clients, 4, moves)
        after = rss_kib(pid)
        self.assertLess(after - before, 16 * 1024, (before, during, after))
        self.assertEqual(self.watcher_lines("dropped"), [], self.server.output)
        self.assertIsNone(self.server.process.poll(), self.server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
