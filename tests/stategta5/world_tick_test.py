#!/usr/bin/env python3
"""The world tick on the real QuovanServer with fake game clients.

In legacy Tandem mode client B, 100 units from A, is sent A's player and
automobile as creations in LZ4-packed msgPackedClones frames; client C, 600
units away, is sent the players but not the automobile until it comes near,
and a removal when it leaves again.
"""

import os
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tandem_case import TandemCase  # noqa: E402
from game_client import MSG, Clones, decode_clones, player_position_body, vehicle_position_body  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

WATCHER = """
AddEventHandler('entityCreated', function(handle) print('created', handle) end)
AddEventHandler('entityRemoved', function(handle) print('removed', handle) end)
AddEventHandler('playerDropped', function(reason) print('dropped', reason) end)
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
        """Every decoded msgPackedClones frame up to the first that meets the condition (None when none
        does within the time), and that frame."""
        prefix = struct.pack("<I", MSG["msgPackedClones"])
        seen = []
        found = client.wait_for(lambda p: p[:4] == prefix and (seen.append(decode_clones(p)) or condition(seen[-1])),
                                timeout)
        return seen, (seen[-1] if found is not None else None)

    @staticmethod
    def creates(frame, object_id):
        return [c for c in frame[1] if c["kind"] == CREATE and c["id"] == object_id]

    def players_and_car(self):
        self.start("legacy")
        a = self.client("3310001", "a")
        b = self.client("3310002", "b")
        c = self.client("3310003", "c")
        for client in (a, b, c):
            self.assertIsNotNone(client.object_ids())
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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
