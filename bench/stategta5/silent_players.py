#!/usr/bin/python3
"""Memory of a big server while its players go silent, and after they come
back, with the frame history bounded in bytes (the default) and, side by
side in the same run, with the bound out of reach (the frame windows alone,
as the server kept them before it had the bound).

PLAYERS players of the project's test client (512 by default) join a big
server (Tandem on) and each sends its ped; they stand in groups of 64 far
apart, so each has its 63 neighbours' peds in scope. They are heard from
(a sync of their ped every second) for HEARD seconds and then until the
server's resident set holds still over 10 seconds, so that every frame
window is full; then all go silent for SILENT seconds (their ENet
still answers, so the transport keeps them, but the server hears no game
message); then they come back: each reports the frames it lost and is sent
its scope afresh. The server's resident set is read before the silence, at
its peak during it, and AFTER seconds after the return.

    silent_players.py BIN_DIR [PLAYERS] [SILENT] [AFTER] [HEARD]
"""

import os
import resource
import struct
import subprocess
import sys
import shutil
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from harness import Server, free_port, make_server_folder, rss_kib, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import MSG, Clones, GameClient, player_position_body  # noqa: E402

import enet  # noqa: E402

SECRET = "silent-secret"
GROUP = 64
PLAYER = 11
CLONES_PREFIX = struct.pack("<I", MSG["msgPackedClones"])
UNBOUNDED = 2147483647
HEARD_STEPS = 20
HEARD_STEP_SECONDS = 10


def pump_silently(client):
    """Services the client's ENet and lets what came go, unread and unreported."""
    event = client.host.service(0)
    while event.type != enet.EVENT_TYPE_NONE:
        if event.type == enet.EVENT_TYPE_DISCONNECT:
            client.disconnected = True
        event = client.host.service(0)


class Crowd:
    def __init__(self, bin_dir, root, players, history_bytes):
        self.cwd = os.path.join(root, "server-%d" % history_bytes)
        os.makedirs(self.cwd)
        binary = make_server_folder(bin_dir, self.cwd, {})
        self.port = free_port()
        write_tree(self.cwd, {
            "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
            "server.cfg": 'endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n'
                          'set sv_secret "%s"\nset sv_maxClients %d\nset tandem_frameHistoryBytes %d\n'
                          % (self.port, self.port, SECRET, players + 8, history_bytes),
        })
        self.server = Server(binary, ["+set", "tandem", "on", "+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        if not self.server.wait_for_output("Started resource sessionmanager", 60) or not wait_for_tcp_port(self.port):
            raise RuntimeError(self.server.output)
        with open(os.path.join(bin_dir, "ostra", "stategta5", "clone-dictionary.bin"), "rb") as f:
            dictionary = f.read()
        self.clients = []
        self.moves = 0
        for number in range(players):
            client = GameClient(self.port, self.port, SECRET, str(7700000 + number), "s%d" % number, dictionary,
                                wide_ids=True).connect(60)
            ids = client.object_ids(60)
            if ids is None:
                raise RuntimeError("no object ids for player %d" % number)
            client.ped, client.ped_id = 0x5000 + number % 0x1000, ids[0][0]
            # Groups far apart, each player a step from the next.
            client.at = ((number // GROUP) * 3000.0, (number % GROUP) * 2.0)
            client.send_clones(Clones(wide_ids=True).timestamp(1000).create(client.ped, client.ped_id, PLAYER)
                               .sync(client.ped, client.ped_id,
                                     player_position_body(client.at[0], client.at[1], wide_ids=True)))
            client.received = []
            self.clients.append(client)

    def rss(self):
        return rss_kib(self.server.process.pid) / 1024.0

    def heard(self, seconds):
        """Every client pumped, its lost frames reported, its ped synced every second."""
        deadline = time.monotonic() + seconds
        next_move = 0.0
        while time.monotonic() < deadline:
            if time.monotonic() >= next_move:
                self.moves += 1
                for client in self.clients:
                    client.send_clones(Clones(wide_ids=True).timestamp(1000 + self.moves).sync(
                        client.ped, client.ped_id,
                        player_position_body(client.at[0], client.at[1], wide_ids=True)))
                next_move = time.monotonic() + 1.0
            for client in self.clients:
                client.pump(0)
                client.received = []

    def silent(self, seconds):
        """The peak RSS while the server hears nothing from anyone."""
        peak = self.rss()
        deadline = time.monotonic() + seconds
        next_read = 0.0
        while time.monotonic() < deadline:
            for client in self.clients:
                pump_silently(client)
            if time.monotonic() >= next_read:
                peak = max(peak, self.rss())
                next_read = time.monotonic() + 0.5
        return peak

    def dropped(self):
        return sum(1 for client in self.clients if client.disconnected)

    def close(self):
        for client in self.clients:
            client.close()
        self.server.kill()


def measure(bin_dir, root, players, history_bytes, heard, silent, after):
    crowd = Crowd(bin_dir, root, players, history_bytes)
    try:
        # The frame windows are full once the resident set holds still: a
        # pass over many players takes longer, so they fill more slowly.
        crowd.heard(heard)
        settled = crowd.rss()
        for _ in range(HEARD_STEPS):
            crowd.heard(HEARD_STEP_SECONDS)
            now = crowd.rss()
            grown, settled = now - settled, now
            if grown < now * 0.01:
                break
        before = crowd.rss()
        peak = crowd.silent(silent)
        crowd.heard(after)
        back = crowd.rss()
        return before, peak, back, crowd.dropped()
    finally:
        crowd.close()


def main():
    bin_dir = sys.argv[1]
    players = int(sys.argv[2]) if len(sys.argv) > 2 else 512
    silent = float(sys.argv[3]) if len(sys.argv) > 3 else 30
    after = float(sys.argv[4]) if len(sys.argv) > 4 else 60
    heard = float(sys.argv[5]) if len(sys.argv) > 5 else 40
    # A socket for each player.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    root = tempfile.mkdtemp(prefix="quovan-silent-players-")
    try:
        print("%d players, %d in scope each, silent %.0f s, read %.0f s after their return" %
              (players, min(players, GROUP) - 1, silent, after))
        print("history                before MiB  silent peak  added  after return  left  dropped")
        rows = {}
        for name, history_bytes in (("bounded (1 MiB each)", 1048576), ("windows alone", UNBOUNDED)):
            before, peak, back, dropped = measure(bin_dir, root, players, history_bytes, heard, silent, after)
            rows[name] = (peak - before, back - before)
            print("%-21s  %10.1f  %11.1f  %+5.0f  %12.1f  %+4.0f  %7d" %
                  (name, before, peak, peak - before, back, back - before, dropped), flush=True)
        bounded, alone = rows["bounded (1 MiB each)"], rows["windows alone"]
        print("added while silent, bounded / windows alone: %.3f" % (bounded[0] / alone[0] if alone[0] > 0 else 0))
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
