#!/usr/bin/env python3
"""The rdr3 entity state on the real QuovanServer (+set gamename rdr3) with fake game clients.

Both entity-state libraries load and the rdr3 one serves: creates carry 5-bit types (a player of type
12, an object of type 6) and reach the other client with those types; a script that cancels every
creation removes the object and keeps the player; the one script array is index 16 (4 is ignored)
and a write reaches the bucket's other client once, while writes past its 400 elements of 128 bytes,
short ones and writes of another client's element reach nobody;
tandem_clearArea takes a draft vehicle (type 15) and leaves the player; with tandem on and
tandem_enableBeyond set, object ids stay within 13 bits. A client's player is the one its player's
natives read (the camera rotation). In big mode (tandem_enableInfinity) a client is told of each player
entering its scope with the slot it takes, from 30 down past 16, which is never given, and of a dropped
player, or one that leaves its scope, with its slot, which the next player takes; scripts see each entry
once as playerEnteredScope, and the exit as playerLeftScope.
"""

import math
import os
import struct
import sys
import unittest

import msgpack

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tandem_case import TandemCase  # noqa: E402
from game_client import BitWriter, Clones, decode_clones, decode_net_event, joaat_folded  # noqa: E402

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
AddEventHandler('playerEnteredScope', function(data) print('entered', data['for'] .. '>' .. data.player) end)
AddEventHandler('playerLeftScope', function(data) print('left', data['for'] .. '>' .. data.player) end)
RegisterCommand('move_player', function(source, args)
    SetPlayerRoutingBucket(args[1], tonumber(args[2]))
end, false)
RegisterCommand('bucket_of', function(source, args)
    print('bucket', args[1] .. '=' .. GetPlayerRoutingBucket(args[1]))
end, false)
RegisterCommand('camera', function(source, args)
    local ok, r = pcall(Ostra.InvokeNative, %d, tonumber(args[1]), Ostra.ResultAsVector())
    print('camera', args[1] .. '=' .. (ok and string.format('%%.4f %%.4f %%.4f', r.x, r.y, r.z) or tostring(r)))
end, false)
print('watcher ready')
""" % joaat_folded("GET_PLAYER_CAMERA_ROTATION")

RDR3 = ("+set", "gamename", "rdr3")
BIG_MODE = ("+set", "tandem_enableInfinity", "true")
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


def camera_bits(angle_x, angle_z):
    """A player's camera state: neither a free camera nor an offset, then the two angles, each a sign and 9 bits
    of magnitude in 511ths of a full turn."""
    def angle(steps):
        return (10, (512 if steps < 0 else 0) | abs(steps))
    return [(1, 0), (1, 0), (1, 0), angle(angle_x), angle(angle_z)]


def position_body(entity_type, x, y, z=0.0, camera=None):
    """A sync body (script flag 0, the reserved bit) in which only the position nodes are present, and a
    player's camera state when given."""
    w = BitWriter()
    w.u(1, 0).u(1, 0)
    sector, inside = sector_bits(x, y, z, entity_type == OBJECT)
    if entity_type == PLAYER:
        w.u(1, 0)                       # the state group
        w.u(1, 1)                       # the frequent group
        w.u(1, 0).u(1, 0).u(1, 0).u(1, 0).u(1, 0)
        node(w, sector)
        node(w, inside)
        if camera:
            node(w, camera)
        else:
            w.u(1, 0)
        w.u(1, 0).u(1, 0)               # the two nodes after the camera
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

    def rdr3_spawn(self, client, uniqifier, object_id, entity_type, x, y, camera=None):
        client.send_clones(rdr3_clones().timestamp(1000).create(uniqifier, object_id, entity_type)
                           .sync(uniqifier, object_id, position_body(entity_type, x, y, camera=camera)))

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
        self.wait_until(lambda: "RemoveClone: removing object 0 102\n" in self.log(), "the cancelled object stays")
        seen += self.commands_at(b, 1.0)
        self.assertFalse(any(c["kind"] == CREATE and c["id"] == 102 for c in seen), "the cancelled object reached b")
        self.assertNotIn("RemoveClone: removing object 0 101\n", self.log(), "the cancelled player was removed")
        self.assertFalse(any(c["kind"] == REMOVE and c["id"] == 101 for c in seen), "the player was removed")

        self.command("cancel_all off", "cancelling\tfalse")
        object_id = ids[0]
        self.rdr3_spawn(a, 3, object_id, OBJECT, 8, 8)
        self.wait_until(lambda: len(self.watcher_lines("created")) >= 2, "no entityCreated for the object")
        seen = self.wait_commands(b, lambda cs: any(c["kind"] == CREATE and c["id"] == object_id for c in cs),
                                  "b never got the object")
        self.assertEqual([c["type"] for c in seen if c["kind"] == CREATE and c["id"] == object_id], [OBJECT])

    def test_a_players_entity_answers_for_its_client(self):
        self.start("legacy", extra_args=RDR3)
        a, b, c = self.clients_with_ids("3390071", "3390072", "3390073")
        self.rdr3_spawn(a, 1, 120, PLAYER, 0, 0, camera=camera_bits(73, -146))
        self.rdr3_spawn(b, 1, 121, PLAYER, 5, 5, camera=camera_bits(-511, 0))
        self.wait_until(lambda: len(self.watcher_lines("created")) == 2, "no entityCreated for the players")
        # Each player's native reads its own client's player: the angles in radians, about the x and the z
        # axis; a client without a player has none to read.
        for client, rotation in ((a, "0.8976 0.0000 -1.7952"), (b, "-6.2832 0.0000 0.0000"),
                                 (c, "0.0000 0.0000 0.0000")):
            self.command("camera %d" % client.net_id, "camera\t%d=" % client.net_id)
            self.assertEqual(self.watcher_lines("camera")[-1], "%d=%s" % (client.net_id, rotation))

    def heard(self, receiver, others, name, wanted, what):
        """The arguments of the client events of that name the receiver has got, as tuples, once wanted(them)
        holds; every other client is served meanwhile, so none falls silent."""
        events = self.net_events.setdefault(receiver.net_id, [])

        def arrived():
            for other in others:
                other.pump(0)
            for packet in receiver.take_all("msgNetEvent", 0.05):
                event, payload = decode_net_event(packet)
                events.append((event, tuple(msgpack.unpackb(payload))))
            return wanted([arguments for event, arguments in events if event == name])
        self.wait_until(arrived, what)
        return [arguments for event, arguments in events if event == name]

    def test_big_mode_hands_out_slots_downward_past_sixteen_and_a_drop_frees_one(self):
        self.start("legacy", extra_args=RDR3 + BIG_MODE)
        self.net_events = {}
        a, b, c = self.clients_with_ids("3390041", "3390042", "3390043")
        for i, client in enumerate((a, b)):
            self.rdr3_spawn(client, 1, 100 + i, PLAYER, 3 * i, 0)
        self.heard(a, (b, c), "onPlayerJoining", lambda got: got, "a heard of no player joining")
        self.heard(b, (a, c), "onPlayerJoining", lambda got: got, "b heard of no player joining")
        self.assertEqual(self.heard(a, (b, c), "onPlayerJoining", bool, ""), [(b.net_id, "b", 30)])
        self.assertEqual(self.heard(b, (a, c), "onPlayerJoining", bool, ""), [(a.net_id, "a", 30)])
        self.wait_until(lambda: "%d>%d" % (a.net_id, b.net_id) in self.watcher_lines("entered"),
                        "no playerEnteredScope for b in a's scope")

        self.rdr3_spawn(c, 1, 102, PLAYER, 6, 0)
        joined = self.heard(a, (b, c), "onPlayerJoining", lambda got: len(got) == 2, "c never joined a")
        self.assertEqual(joined[1], (c.net_id, "c", 29))

        b.close()
        dropped = self.heard(a, (c,), "onPlayerDropped", bool, "a heard nothing of b's drop")
        self.assertEqual(dropped, [(b.net_id, "b", 30)])
        # The slot b held is the first free one again.
        d = self.clients_with_ids("3390044")[0]
        self.rdr3_spawn(d, 1, 103, PLAYER, 0, 3)
        joined = self.heard(a, (c, d), "onPlayerJoining", lambda got: len(got) == 3, "d never joined a")
        self.assertEqual(joined[2], (d.net_id, d.name, 30))

        # Thirteen more take 28 down to 17, then 15: slot 16 is never handed out.
        more = self.clients_with_ids(*("33901%02d" % i for i in range(13)))
        for i, client in enumerate(more):
            self.rdr3_spawn(client, 1, 110 + i, PLAYER, 2 * i, 6)
        others = [c, d] + more
        joined = self.heard(a, others, "onPlayerJoining", lambda got: len(got) == 16, "not every player joined a")
        self.assertEqual({(net_id, name) for net_id, name, _ in joined[3:]}, {(m.net_id, m.name) for m in more})
        self.assertEqual(sorted(slot for _, _, slot in joined[3:]), [15] + list(range(17, 29)))
        pairs = {"%d>%d" % (a.net_id, m.net_id) for m in more}
        self.wait_until(lambda: pairs <= set(self.watcher_lines("entered")), "a playerEnteredScope did not reach Lua")
        self.assertEqual(self.watcher_lines("entered").count("%d>%d" % (a.net_id, b.net_id)), 1)

        # d's player going far away leaves a's scope and gives back its slot.
        d.send_clones(rdr3_clones().timestamp(2000).sync(1, 103, position_body(PLAYER, 3000, 3000)))
        dropped = self.heard(a, others, "onPlayerDropped", lambda got: len(got) == 2, "d never left a's scope")
        self.assertEqual(dropped[1], (d.net_id, d.name, 30))
        self.wait_until(lambda: "%d>%d" % (a.net_id, d.net_id) in self.watcher_lines("left"),
                        "no playerLeftScope for d")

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

        # Refused, so nobody hears of them: past the last element, past the largest element, a packet shorter
        # than its length, and b's write of the element a holds. The last write, of the largest element, is
        # taken.
        for writer, element, length, data in ((a, 400, 2, b"no"), (a, 0, 129, b"n" * 129), (a, 1, 4, b"no"),
                                              (b, 399, 2, b"no"), (a, 0, 128, b"y" * 128)):
            writer.send("msgArrayUpdate", struct.pack("<BHH", 16, element, length) + data)
        got = b.wait_for_message("msgArrayUpdate")
        self.assertIsNotNone(got, "b got no array element")
        self.assertEqual(struct.unpack_from("<BHII", got, 4), (16, a.net_id, 0, 128))
        self.assertEqual(got[15:], b"y" * 128)
        self.assertEqual(b.take_all("msgArrayUpdate", 0.5), [], "a refused write reached b")
        self.assertEqual(a.take_all("msgArrayUpdate", 0.1), [], "b's write of a's element reached a")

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
