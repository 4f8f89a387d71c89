#!/usr/bin/env python3
"""The world tick on the real QuovanServer with fake game clients.

In legacy Tandem mode client B, 100 units from A, is sent A's player and
automobile as creations in LZ4-packed msgPackedClones frames; client C, 600
units away, is sent the players but not the automobile until it comes near,
and a removal when it leaves again. A negative acknowledgement of a frame
the server never sent drops the client; with automatic resend a creation
repeats until acknowledged. When A drops its automobile goes to B, and its
player, in nobody's scope any more, is collected with "entityRemoved". The
world grid hands a player at the origin its 25 cells after the wait, a
later player its block on creation, and no cell to two players. In
big mode (Tandem "on", a server of its own) a player entering another's
scope takes a slot from 127 down and each entry and exit is announced once.
"""

import os
import struct
import sys
import time
import unittest

import msgpack

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tandem_case import TandemCase  # noqa: E402
from game_client import MSG, BitWriter, Clones, decode_clones, player_position_body, vehicle_position_body  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

WATCHER = """
AddEventHandler('entityCreated', function(handle) print('created', handle) end)
AddEventHandler('entityRemoved', function(handle) print('removed', handle) end)
AddEventHandler('playerDropped', function(reason) print('dropped', reason) end)
AddEventHandler('playerEnteredScope', function(data) print('entered', data['for'] .. '>' .. data.player) end)
AddEventHandler('playerLeftScope', function(data) print('left', data['for'] .. '>' .. data.player) end)
print('watcher ready')
"""

PLAYER, AUTOMOBILE = 11, 0
CREATE, SYNC, REMOVE, TIME = 1, 2, 3, 5


class WorldTickTest(TandemCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-worldtick-"
    scratch_dir = SCRATCH_DIR
    script = WATCHER

    def spawn(self, client, uniqifier, object_id, entity_type, x, y, script_state=False, stamp=1000):
        body = (player_position_body(x, y) if entity_type == PLAYER
                else vehicle_position_body(x, y, script_state=script_state))
        client.send_clones(Clones().timestamp(stamp).create(uniqifier, object_id, entity_type)
                           .sync(uniqifier, object_id, body))

    def move(self, client, uniqifier, object_id, x, y, stamp):
        client.send_clones(Clones().timestamp(stamp).sync(uniqifier, object_id, player_position_body(x, y)))

    def clone_frames(self, client, condition, timeout=20.0):
        """The decoded msgPackedClones frames, oldest first, up to the first that meets the condition
        (each looked at once), and that frame; None for it when none does within the time."""
        prefix = struct.pack("<I", MSG["msgPackedClones"])
        seen = []
        deadline = time.monotonic() + timeout
        while True:
            frames = [p for p in client.received if p[:4] == prefix]
            client.received = [p for p in client.received if p[:4] != prefix]
            for i, packet in enumerate(frames):
                seen.append(decode_clones(packet))
                if condition(seen[-1]):
                    client.received = frames[i + 1:] + client.received
                    return seen, seen[-1]
            if time.monotonic() >= deadline:
                return seen, None
            client.pump(20)

    @staticmethod
    def creates(frame, object_id):
        return [c for c in frame[1] if c["kind"] == CREATE and c["id"] == object_id]

    def legacy_clients(self, guids, settings=()):
        """A legacy Tandem server and a connected client per guid, named a, b, ..., each with its object ids."""
        self.start("legacy", settings)
        return self.clients_with_ids(*guids)

    def players_and_car(self, settings=()):
        a, b, c = self.legacy_clients(("3310001", "3310002", "3310003"), settings)
        self.spawn(a, 0x1111, 1, PLAYER, 0, 0)
        self.spawn(a, 0x2222, 2, AUTOMOBILE, 10, 0, script_state=True)
        self.spawn(b, 0x3333, 65, PLAYER, 100, 0)
        self.spawn(c, 0x4444, 129, PLAYER, 600, 0)
        return a, b, c

    def test_creation_reaches_a_near_client_with_its_follow_up(self):
        a, b, c = self.players_and_car()
        _, frame = self.clone_frames(b, lambda f: self.creates(f, 2))
        self.assertIsNotNone(frame, "no creation of the automobile")
        frame_word, commands = frame
        self.assertEqual(frame_word & 0xFF, 3, "one final packet")
        self.assertEqual(commands[0]["kind"], TIME)
        at = next(i for i, command in enumerate(commands) if command["kind"] == CREATE and command["id"] == 2)
        car, follow_up = commands[at], commands[at + 1]
        self.assertEqual((car["owner"], car["type"], car["uniqifier"], car["base"]), (a.net_id, AUTOMOBILE, 0x2222, 0))
        self.assertEqual(car["stamp"], commands[0]["time"] & 0xFFFFFFFF)
        self.assertTrue(car["data"])
        self.assertEqual((follow_up["kind"], follow_up["id"], follow_up["owner"]), (SYNC, 2, a.net_id))
        self.assertEqual((follow_up["uniqifier"], follow_up["base"]), (0x2222 ^ 0xFFFF, 0))
        self.assertEqual(follow_up["stamp"], car["stamp"] + 1)
        self.assertTrue(follow_up["data"])

    def test_a_far_client_gets_the_players_and_the_car_only_within_range(self):
        a, b, c = self.players_and_car()
        wanted = {1, 65}
        seen, frame = self.clone_frames(
            c, lambda f: wanted.difference_update(x["id"] for x in f[1] if x["kind"] == CREATE) or not wanted)
        self.assertIsNotNone(frame, "the players were not created for c")
        # Some passes more: still no automobile at 600 units.
        more, _ = self.clone_frames(c, lambda f: False, timeout=0.5)
        self.assertFalse([x for f in seen + more for x in f[1] if x["kind"] == CREATE and x["id"] == 2])

        self.move(c, 0x4444, 129, 20, 0, 2000)
        _, frame = self.clone_frames(c, lambda f: self.creates(f, 2), timeout=5.0)
        self.assertIsNotNone(frame, "the automobile was not created for c once near")

        self.move(c, 0x4444, 129, 600, 0, 3000)
        _, frame = self.clone_frames(c, lambda f: [x for x in f[1] if x["kind"] == REMOVE and x["id"] == 2],
                                     timeout=5.0)
        self.assertIsNotNone(frame, "no removal once c left")
        removal = next(x for x in frame[1] if x["kind"] == REMOVE)
        self.assertEqual((removal["uniqifier"], removal["remove_bit"]), (0x2222, 0))

    def test_a_nack_of_a_frame_never_sent_drops_the_client(self):
        a, b, c = self.players_and_car()
        self.assertIsNotNone(self.clone_frames(b, lambda f: self.creates(f, 2))[1])
        b.send("gameStateNAck", struct.pack("<BQ", 0, 0xFFFFFFFF))
        self.wait_until(lambda: any("Timed out after 60 seconds (2)" in line for line in self.watcher_lines("dropped")),
                        "b was not dropped")

    def test_with_automatic_resend_a_creation_repeats_until_acknowledged(self):
        a, b, c = self.players_and_car([("tandem_automaticResend", "true")])
        frames = []
        self.clone_frames(b, lambda f: bool(self.creates(f, 2)) and (frames.append(f) or len(frames) == 2))
        self.assertEqual(len(frames), 2, "the creation was not repeated")
        self.assertLess(frames[0][0] >> 8, frames[1][0] >> 8, "in later passes")
        acks = BitWriter().u(3, 1).u(13, 2).u(16, 0x2222)
        b.send_acks(acks.data())
        # Passes still in flight may carry it once more; then it stops.
        self.clone_frames(b, lambda f: False, timeout=0.3)
        later, _ = self.clone_frames(b, lambda f: False, timeout=0.5)
        self.assertTrue(later)
        self.assertFalse([f for f in later if self.creates(f, 2)], "the creation repeats after its acknowledgement")

    def test_a_dropped_clients_car_migrates_and_its_player_is_collected(self):
        a, b = self.legacy_clients(("3310011", "3310012"))
        self.spawn(a, 0x1111, 1, PLAYER, 0, 0)
        self.wait_until(lambda: len(self.watcher_lines("created")) == 1, "a's player announced")
        player_handle = self.watcher_lines("created")[0]
        self.spawn(a, 0x2222, 2, AUTOMOBILE, 10, 0)
        self.spawn(b, 0x3333, 65, PLAYER, 100, 0)
        self.assertIsNotNone(self.clone_frames(b, lambda f: self.creates(f, 2))[1])

        a.close()
        self.wait_until(lambda: "ReassignEntityInner: obj id 2, old client %d, new client %d" % (a.net_id, b.net_id)
                        in self.log(), "the automobile did not migrate to b")
        self.wait_until(lambda: player_handle in self.watcher_lines("removed"), "a's player was not collected")
        self.assertIn("FinalizeClone: finalizing object 1 (for reason Requested deletion)", self.log())

    @staticmethod
    def grid_messages(client, settle=0.02):
        """(offset, entries) of every msgWorldGrid3 received within the settle time, each entry (sector x,
        sector y, net id)."""
        messages = []
        for packet in client.take_all("msgWorldGrid3", settle=settle):
            offset, length = struct.unpack_from("<II", packet, 4)
            entries = [struct.unpack_from("<BBH", packet, 12 + i) for i in range(0, length, 4)]
            messages.append((offset, entries))
        return messages

    def owned_cells(self, client, messages):
        """The cells the client owns after its single-entry messages, by entry offset."""
        cells = {}
        for offset, entries in messages:
            for i, (x, y, net_id) in enumerate(entries):
                cells[offset + 4 * i] = (x, y) if net_id == client.net_id else None
        return {cell for cell in cells.values() if cell}

    def test_the_world_grid_gives_a_player_its_cells_and_no_cell_twice(self):
        a, b = self.legacy_clients(("3310031", "3310032"))
        self.spawn(a, 0x1111, 1, PLAYER, 0, 0)
        origin = {(x, y) for x in range(52, 57) for y in range(52, 57)}
        a_messages = []
        self.wait_until(lambda: a_messages.extend(self.grid_messages(a)) or self.owned_cells(a, a_messages) == origin,
                        "a at the origin did not come to own its 25 cells")
        self.assertEqual(sorted(offset for offset, _ in a_messages), [4 * i for i in range(25)])
        self.assertEqual(self.grid_messages(b), [], "b has no player yet")

        # The grid exists now: b's creation sends b its whole (empty) block, then b near a takes only free cells.
        self.spawn(b, 0x3333, 65, PLAYER, 300, 0)
        b_messages = []
        wanted = {(x, y) for x in range(57, 59) for y in range(52, 57)}
        self.wait_until(lambda: b_messages.extend(self.grid_messages(b)) or self.owned_cells(b, b_messages) == wanted,
                        "b did not come to own the free cells beside a's")
        self.assertEqual(b_messages[0], (0, [(0, 0, 0xFFFF)] * 32), "b's first message is its block")
        # Some passes more change neither.
        b_messages += self.grid_messages(b, settle=0.3)
        a_messages += self.grid_messages(a, settle=0.05)
        self.assertEqual(self.owned_cells(b, b_messages), wanted)
        self.assertEqual(self.owned_cells(a, a_messages), origin, "a keeps its cells")
        self.assertFalse(self.owned_cells(a, a_messages) & self.owned_cells(b, b_messages))

    def net_events(self, client, name, settle):
        """The payloads of the client events of that name received within the settle time."""
        events = []
        for packet in client.take_all("msgNetEvent", settle=settle):
            length, = struct.unpack_from("<H", packet, 6)
            if packet[8:8 + length - 1].decode() == name:
                events.append(msgpack.unpackb(packet[8 + length:]))
        return events

    def test_big_mode_gives_player_slots_and_announces_scope_once(self):
        self.start("on")
        a = self.client("3310021", "a", wide_ids=True)
        b = self.client("3310022", "b", wide_ids=True)
        ids = {}
        for client in (a, b):
            ids[client] = client.object_ids()[0][0]
        for client, x, uniqifier in ((a, 0, 0x1111), (b, 100, 0x3333)):
            client.send_clones(Clones(wide_ids=True).timestamp(1000).create(uniqifier, ids[client], PLAYER)
                               .sync(uniqifier, ids[client], player_position_body(x, 0, wide_ids=True)))
        pair = "%d>%d" % (a.net_id, b.net_id)
        self.wait_until(lambda: pair in self.watcher_lines("entered"), "b never entered a's scope")
        joining = self.net_events(a, "onPlayerJoining", settle=0.5)
        self.assertEqual(joining, [[b.net_id, "b", 127]])
        self.assertEqual(self.watcher_lines("entered").count(pair), 1)

        b.send_clones(Clones(wide_ids=True).timestamp(2000)
                      .sync(0x3333, ids[b], player_position_body(3000, 3000, wide_ids=True)))
        self.wait_until(lambda: pair in self.watcher_lines("left"), "b never left a's scope")
        dropped = self.net_events(a, "onPlayerDropped", settle=0.5)
        self.assertEqual(dropped, [[b.net_id, "b", 127]])
        self.assertEqual(self.watcher_lines("left").count(pair), 1)
        self.assertEqual(self.watcher_lines("entered").count(pair), 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
