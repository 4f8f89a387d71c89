#!/usr/bin/env python3
"""The rdr3 entity state on the real QuovanServer (+set gamename rdr3) with fake game clients.

Both entity-state libraries load and the rdr3 one serves: creates carry 5-bit types (a player of type
12, an object of type 6) and reach the other client with those types; a script that cancels every creation removes the object and keeps the player; the one
script array is index 16 (4 is ignored) and a write reaches the bucket's other client once;
tandem_clearArea takes a draft vehicle (type 15) and leaves the player; with tandem on and
tandem_enableBeyond set, object ids stay within 13 bits.
"""

import math
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tandem_case import TandemCase  # noqa: E402
from game_client import BitWriter, Clones, decode_clones  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

WATCHER = """
local cancelAll = false
RegisterCommand('cancel_all', function(source, args)
    cancelAll = args[1] == 'on'
    print('cancelling', tostring(cancelAll))
end, false)
AddEventHandler('entityCreating', function(handle)
    print('creating', handle)
    if cancelAll then
        CancelEvent()
    end
end)
AddEventHandler('entityCreated', function(handle) print('created', handle) end)
RegisterCommand('move_player', function(source, args)
    SetPlayerRoutingBucket(args[1], tonumber(args[2]))
end, false)
RegisterCommand('bucket_of', function(source, args)
    print('bucket', args[1] .. '=' .. GetPlayerRoutingBucket(args[1]))
end, false)
print('watcher ready')
"""

RDR3 = ("+set", "gamename", "rdr3")
PLAYER, OBJECT, DRAFT_VEHICLE = 12, 6, 15
CREATE, REMOVE = 1, 3


def rdr3_clones():
    return Clones(type_bits=5)


def node(w, bits):
    """A present node: its flag, its 13-bit length and its bits (a list of (width, value))."""
    w.u(1, 1).u(13, sum(width for width, _ in bits))
    for width, value in bits:
        w.u(width, value)


def sector_bits(x, y, z, object_pos=False):
    """The sector node and the position in it, as rdr3 bodies carry them."""
    sx, sy, sz = math.floor(x / 54) + 512, math.floor(y / 54) + 512, math.floor((z + 1700) / 69)
    px, py, pz = x - (sx - 512) * 54, y - (sy - 512) * 54, z + 1700 - sz * 69
    inside = [(12, round(px / 54 * 4095)), (12, round(py / 54 * 4095)), (12, round(pz / 69 * 4095))]
    return [(10, sx), (10, sy), (6, sz)], ([(1, 0)] + inside if object_pos else inside)


def position_body(entity_type, x, y, z=0.0):
    """A sync body (script flag 0, the reserved bit) in which only the position nodes are present."""
    w = BitWriter()
    w.u(1, 0).u(1, 0)
    sector, inside = sector_bits(x, y, z, entity_type == OBJECT)
    if entity_type == PLAYER:
        w.u(1, 0)                       # the state group
        w.u(1, 1)                       # the frequent group
        w.u(1, 0).u(1, 0).u(1, 0).u(1, 0).u(1, 0)
        node(w, sector)
        node(w, inside)
        w.u(1, 0).u(1, 0).u(1, 0)       # camera and the two nodes after it
    elif entity_type == OBJECT:
        w.u(1, 0)                       # the state group
        w.u(1, 1)                       # the position group
        node(w, sector)
        node(w, inside)
        w.u(1, 0).u(1, 0).u(1, 0)
    else:
        w.u(1, 0)                       # the vehicle state group
        w.u(1, 1)                       # the position group
        node(w, sector)
        node(w, inside)
        w.u(1, 0).u(1, 0).u(1, 0)
        w.u(1, 0)                       # the control group
        w.u(1, 0)                       # the draft vehicle's control node
    return w.data()


class Rdr3StateTest(TandemCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-rdr3-"
    scratch_dir = SCRATCH_DIR
    script = WATCHER

    def rdr3_spawn(self, client, uniqifier, object_id, entity_type, x, y):
        client.send_clones(rdr3_clones().timestamp(1000).create(uniqifier, object_id, entity_type)
                           .sync(uniqifier, object_id, position_body(entity_type, x, y)))

    def commands_at(self, client, settle=0.5):
        commands = []
        for packet in client.take_all("msgPackedClones", settle):
            commands += decode_clones(packet, type_bits=5)[1]
        return commands

    def wait_commands(self, client, wanted, what):
        """The commands received until wanted(commands) holds."""
        seen = []

        def arrived():
            seen.extend(self.commands_at(client, 0.1))
            return wanted(seen)
        self.wait_until(arrived, what)
        return seen

    def test_creates_carry_five_bit_types_and_a_cancel_keeps_only_the_player(self):
        self.start("legacy", extra_args=RDR3)
        a, b = self.client("3390001", "a"), self.client("3390002", "b")
        ids = (a.object_ids() or ([], []))[0]
        self.assertTrue(ids, "a got no object ids")
        self.assertIsNotNone(b.object_ids())
        self.rdr3_spawn(b, 1, 700, PLAYER, 0, 0)
        self.wait_until(lambda: len(self.watcher_lines("created")) == 1, "no entityCreated for b's player")
        self.command("cancel_all on", "cancelling\ttrue")
        self.rdr3_spawn(a, 1, 101, PLAYER, 5, 5)
        self.rdr3_spawn(a, 2, 102, OBJECT, 8, 8)
        self.wait_until(lambda: len(self.watcher_lines("creating")) >= 3, "no entityCreating")
        self.assertEqual(len(self.watcher_lines("created")), 1, "both creations were cancelled")
        seen = self.wait_commands(b, lambda cs: any(c["kind"] == CREATE and c["id"] == 101 for c in cs),
                                  "b never got a's player")
        player = [c for c in seen if c["kind"] == CREATE and c["id"] == 101][0]
        self.assertEqual(player["type"], PLAYER)
        self.assertEqual(player["owner"], a.net_id)
        self.assertEqual(player["data"][0] & 0x80, 0, "a create body starts with the reserved bit")
        seen += self.commands_at(b, 1.0)
        self.assertFalse(any(c["kind"] == CREATE and c["id"] == 102 for c in seen), "the cancelled object reached b")
        self.assertFalse(any(c["kind"] == REMOVE and c["id"] == 101 for c in seen), "the player was removed")

        self.command("cancel_all off", "cancelling\tfalse")
        object_id = ids[0]
        self.rdr3_spawn(a, 3, object_id, OBJECT, 8, 8)
        self.wait_until(lambda: len(self.watcher_lines("created")) >= 2, "no entityCreated for the object")
        seen = self.wait_commands(b, lambda cs: any(c["kind"] == CREATE and c["id"] == object_id for c in cs),
                                  "b never got the object")
        self.assertEqual([c["type"] for c in seen if c["kind"] == CREATE and c["id"] == object_id], [OBJECT])

    def test_the_script_array_is_index_sixteen_within_a_bucket(self):
        self.start("legacy", extra_args=RDR3)
        a, b, c = self.clients_with_ids("3390011", "3390012", "3390013")
        self.move_to_bucket(c, 1)
        a.send("msgArrayUpdate", struct.pack("<BHH", 4, 3, 2) + b"no")
        a.send("msgArrayUpdate", struct.pack("<BHH", 16, 399, 2) + b"hi")
        got = b.wait_for_message("msgArrayUpdate")
        self.assertIsNotNone(got, "b got no array element")
        self.assertEqual(struct.unpack_from("<BHII", got, 4), (16, a.net_id, 399, 2))
        self.assertEqual(got[15:], b"hi")
        self.assertEqual(b.take_all("msgArrayUpdate", 0.5), [], "one write, one update, and none of index 4")
        self.assertEqual(c.take_all("msgArrayUpdate", 0.1), [], "another bucket's client")
        self.assertEqual(a.take_all("msgArrayUpdate", 0.1), [], "the writer")

    def test_clear_area_takes_a_draft_vehicle_and_leaves_the_player(self):
        self.start("legacy", extra_args=RDR3)
        a, b = self.clients_with_ids("3390021", "3390022")
        self.rdr3_spawn(b, 1, 700, PLAYER, 0, 0)
        self.rdr3_spawn(a, 1, 201, PLAYER, 10, 10)
        self.rdr3_spawn(a, 2, 202, DRAFT_VEHICLE, 12, 12)
        self.wait_commands(b, lambda cs: {201, 202} <= {c["id"] for c in cs if c["kind"] == CREATE},
                           "b never got the player and the vehicle")
        self.server.send("tandem_clearArea 0 0 54 54")
        seen = self.wait_commands(b, lambda cs: any(c["kind"] == REMOVE and c["id"] == 202 for c in cs),
                                  "the vehicle was not removed")
        seen += self.commands_at(b, 1.0)
        self.assertFalse(any(c["kind"] == REMOVE and c["id"] == 201 for c in seen), "the player was removed")

    def test_object_ids_stay_within_thirteen_bits_with_tandem_on_and_beyond_set(self):
        self.start("on", settings=[("tandem_enableBeyond", "true")], extra_args=RDR3)
        client = self.client("3390031", "a")
        ids = (client.object_ids() or ([], []))[0]
        self.assertTrue(ids, "no object ids")
        self.assertLessEqual(max(ids), 8191)
        self.rdr3_spawn(client, 1, ids[0], PLAYER, 0, 0)
        self.wait_until(lambda: len(self.watcher_lines("created")) >= 1, "a 13-bit create was not taken")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
