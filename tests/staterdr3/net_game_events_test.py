#!/usr/bin/env python3
"""The rdr3 game's network game events on the real QuovanServer.

With gamename rdr3 in legacy Tandem mode, an explosion from A addressed to
B and D reaches both, and a Lua explosionEvent handler gets A's net id as
text and the explosion's fields; a handler that cancels it stops it for
both. Types 44 and 45 are relayed by default, 57 only once phone
explosions are switched on, 61 never. By msgNetGameEventV2 an explosion
raises the same script event and reaches B once A has a player B can see;
a cancelled one does not. Every record that reaches scripts comes back to
its sender as a latent client event from a Lua handler, and python3-msgpack
finds each key's kind and value as the bit layout gives it: whole floats as
integers, the height offset, negative hashes, 64-bit flags, the hit list.
A server at the default enforced build (1604) reads the explosion's field of
build 1436 and every later field after it; one that enforces build 1355 does
not.
"""

import os
import struct
import sys
import unittest

import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stategta5"))
from tandem_case import DROPPED_AFTER, TandemCase  # noqa: E402
from game_client import BitWriter, Clones  # noqa: E402
from rdr3_event_payloads import BEFORE_1436_CASES, PAYLOAD_CASES, SCRIPT_EVENTS  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

WATCHER = """
AddEventHandler('explosionEvent', function(sender, data)
    print('explosion', sender .. ':' .. type(sender) .. ':' .. data.ownerNetId .. ':' .. data.explosionType .. ':'
        .. data.posZ)
    if data.explosionType == -7 then
        CancelEvent()
    end
end)
for _, name in ipairs({%s}) do
    AddEventHandler(name, function(sender, data)
        TriggerLatentClientEvent('payloadEcho', tonumber(sender), 0, name, data)
    end)
end
print('watcher ready')
""" % ", ".join("'%s'" % name for name in SCRIPT_EVENTS)

EXPLOSION, SCRIPT_ENTITY_STATES, SOUNDS, PHONE_EXPLOSION, BLOCKED = 15, 44, 45, 57, 61
EXPLOSION_HASH = 0xfa3abe0e
PLAYER = 12


def net_game_event(targets, event_type, data, is_reply=False, event_id=0x1234):
    body = struct.pack("<B", len(targets)) + b"".join(struct.pack("<H", t) for t in targets)
    return body + struct.pack("<HBHH", event_id, 1 if is_reply else 0, event_type, len(data)) + data


def net_game_event_v2(targets, name_hash, data, event_id=7):
    body = struct.pack("<B", len(targets)) + b"".join(struct.pack("<H", t) for t in targets)
    return body + struct.pack("<IHB", name_hash, event_id, 0) + data


def explosion_body(explosion_type, owner=3):
    """The fields up to the position: f218, f240, ownerNetId, f246, explosionType, damageScale, posX, posY, posZ
    (0 on the wire: -1700)."""
    w = BitWriter()
    w.u(16, 1).u(13, 2).u(13, owner).u(13, 4)
    w.u(1, 1 if explosion_type < 0 else 0).u(6, abs(explosion_type))
    w.u(8, 0).u(22, 0).u(22, 0).u(22, 0)
    return w.data()


class EventsCase(TandemCase):
    """A server of the rdr3 game (and the settings of game_args) with clients a, b and d."""
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-rdr3-netevents-"
    scratch_dir = SCRATCH_DIR
    script = WATCHER
    game_args = ("+set", "gamename", "rdr3")

    def setUp(self):
        super().setUp()
        self.start("legacy", extra_args=self.game_args)
        self.a, self.b, self.d = self.clients_with_ids("3390001", "3390002", "3390003")

    def check_payloads(self, cases):
        """Each case's body from a to b comes back from the script to a with the case's map."""
        a, b = self.a, self.b
        for case in cases:
            with self.subTest(case.what):
                a.send("msgNetGameEvent", net_game_event([b.net_id], case.event_type, case.body, case.is_reply))
                echo = a.latent_event()
                self.assertIsNotNone(echo, "no echo\n" + self.server.output)
                self.assertEqual(echo[0], "payloadEcho")
                name, data = msgpack.unpackb(echo[1])
                self.assertEqual(name, case.script_event)
                self.assertEqual(sorted(data), sorted(case.expected), "the keys")
                for key, want in case.expected.items():
                    self.assertEqual((type(data[key]), data[key]), (type(want), want), key)


class Rdr3NetGameEventsTest(EventsCase):

    def explosions(self):
        return self.watcher_lines("explosion")

    def test_legacy_events(self):
        a, b, d = self.a, self.b, self.d
        message = net_game_event([b.net_id, d.net_id], EXPLOSION, explosion_body(-5))
        a.send("msgNetGameEvent", message)
        for target in (b, d):
            got = target.wait_for_message("msgNetGameEvent")
            self.assertIsNotNone(got, "a target got nothing")
            self.assertEqual(struct.unpack_from("<H", got, 4)[0], a.net_id)
            self.assertEqual(got[6:], message[1 + 2 * 2:], "every byte after the targets unchanged")
        self.wait_until(lambda: self.explosions(), "no explosionEvent")
        self.assertEqual(self.explosions()[0], "%d:string:3:-5:-1700" % a.net_id)

        a.send("msgNetGameEvent", net_game_event([b.net_id, d.net_id], EXPLOSION, explosion_body(-7)))
        self.wait_until(lambda: len(self.explosions()) == 2, "no second explosionEvent")
        self.assertEqual(b.take_all("msgNetGameEvent", 0.5), [], "the cancel stops it for b")
        self.assertEqual(d.take_all("msgNetGameEvent", 0.1), [], "and for d")

        def event(event_type, is_reply=False):
            return lambda event_id: net_game_event([b.net_id], event_type, b"\1", is_reply, event_id)

        for event_type, reaches in ((SCRIPT_ENTITY_STATES, True), (SOUNDS, True), (PHONE_EXPLOSION, False),
                                    (BLOCKED, False)):
            self.assert_relayed(a, b, event(event_type), reaches, "type %d by default" % event_type)
        self.assert_relayed(a, b, event(BLOCKED, True), False, "the blocked kind's reply")
        self.assert_relayed(a, b, event(EXPLOSION, True), True, "an explosion reply goes unexamined")
        self.server.send("set sv_enableNetworkedPhoneExplosions true")
        self.wait_until(lambda: self.relayed(a, b, event(PHONE_EXPLOSION), DROPPED_AFTER),
                        "phone explosions still dropped")
        self.assertEqual(len(self.explosions()), 2, "replies and gated kinds raise no script event")

    def test_v2_events(self):
        a, b = self.a, self.b
        # Both players at the origin, so a's is in b's scope.
        for client, uniqifier, object_id in ((a, 0x1111, 1), (b, 0x3333, 65)):
            client.send_clones(Clones(type_bits=5).timestamp(1000).create(uniqifier, object_id, PLAYER))
        v2 = net_game_event_v2([b.net_id], EXPLOSION_HASH, explosion_body(-5, owner=9))
        self.wait_until(lambda: a.send("msgNetGameEventV2", v2) or b.wait_for_message("msgNetGameEventV2", 0.5),
                        "b never got a's event")
        self.wait_until(lambda: "%d:string:9:-5:-1700" % a.net_id in self.explosions(), "no explosionEvent by V2")

        before = len(self.explosions())
        a.send("msgNetGameEventV2", net_game_event_v2([b.net_id], EXPLOSION_HASH, explosion_body(-7), event_id=8))
        self.wait_until(lambda: len(self.explosions()) > before, "no cancelled explosionEvent by V2")
        # The first event may have gone more than once before b heard it, and a copy may still come: only
        # the cancelled one's id counts.
        cancelled = [p for p in b.take_all("msgNetGameEventV2", 0.5) if struct.unpack_from("<H", p, 10)[0] == 8]
        self.assertEqual(cancelled, [], "a cancel stops the V2 event")

    def test_payloads_reach_scripts(self):
        self.check_payloads(PAYLOAD_CASES)


class EnforcedBuild1355Test(EventsCase):
    game_args = EventsCase.game_args + ("+set", "sv_enforceGameBuild", "1355")

    def test_the_explosion_lacks_the_field_of_build_1436(self):
        self.check_payloads(BEFORE_1436_CASES)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
