#!/usr/bin/env python3
"""Network game events and script arrays on the real QuovanServer.

In legacy Tandem mode, clients A and B stay in routing bucket 0 and a script
moves C to bucket 1. A give-weapon event addressed to B, C and B again
reaches B once, unchanged after its header, and never C; a Lua handler gets
the sender's id and the event's fields and sends them back to A as a latent
client event, and a cancel stops the event. Phone explosions reach nobody by
default, the blocked kind never, and a message one byte over the limit is
dropped. By msgNetGameEventV2 a fire event with one byte of data raises
"fireEvent" with default fires, and nothing comes from a sender without a
player. A script-array write reaches B once and never C or the writer, and
writes beyond the limiter's burst are dropped. Requests for control pass the
filter of sv_filterRequestControl: with 2 one for A's empty automobile
reaches A, and one for A's player or for the car A's player sits in does
not; with -1 the warning comes once for two refusals; with 4 nothing passes
until a script sets the car's ignore flag. Processes at builds 2060 and 2944
read event types as those builds number them.
"""

import os
import re
import struct
import sys
import time
import unittest

import msgpack

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tandem_case import DROPPED_AFTER, TandemCase  # noqa: E402
from game_client import (MSG, BitWriter, Clones, decode_clones, player_position_body, player_seat_body,  # noqa: E402
                         vehicle_position_body)

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

WATCHER = """
RegisterCommand('move_player', function(source, args)
    SetPlayerRoutingBucket(args[1], tonumber(args[2]))
end, false)
RegisterCommand('bucket_of', function(source, args)
    print('bucket', args[1] .. '=' .. GetPlayerRoutingBucket(args[1]))
end, false)
AddEventHandler('giveWeaponEvent', function(sender, data)
    print('give', sender)
    if data.ammo == -77 then
        CancelEvent()
    else
        TriggerLatentClientEvent('giveWeaponEcho', tonumber(sender), 0, sender, data)
    end
    print('fields', sender .. ':' .. data.pedId .. ':' .. data.weaponType .. ':' .. tostring(data.unk1) .. ':'
        .. data.ammo .. ':' .. tostring(data.givenAsPickup))
end)
AddEventHandler('entityCreated', function(handle)
    print('created', handle)
end)
RegisterCommand('ignore_filter', function(source, args)
    SetEntityIgnoreRequestControlFilter(tonumber(args[1]), true)
    print('ignoring', args[1])
end, false)
AddEventHandler('fireEvent', function(sender, data)
    local first = data[1][1]
    print('fire', sender .. ':' .. #data .. ':' .. #data[1] .. ':' .. tostring(first.isEntity) .. ':' .. first.posZ)
end)
print('watcher ready')
"""

PLAYER, AUTOMOBILE = 11, 0
REQUEST_CONTROL, GIVE_WEAPON, PHONE_EXPLOSION, BLOCKED = 4, 12, 61, 66
FIRE_HASH = 0xeb59af4a
LIMIT = 1544


def net_game_event(targets, event_type, data=b"", is_reply=False, padding=0, event_id=0x1234):
    body = struct.pack("<B", len(targets)) + b"".join(struct.pack("<H", t) for t in targets)
    body += struct.pack("<HBHH", event_id, 1 if is_reply else 0, event_type, len(data)) + data
    return body + b"\0" * padding


def give_weapon_body(ammo):
    w = BitWriter()
    w.u(13, 5)
    w.u(32, 0xF4A0EF99)
    w.u(1, 1 if ammo < 0 else 0)
    w.u(15, abs(ammo))
    w.u(1, 1)
    return w.data()


class NetGameEventsTest(TandemCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-netevents-"
    scratch_dir = SCRATCH_DIR
    script = WATCHER

    def three_clients(self, settings=()):
        self.start("legacy", settings)
        a = self.client("3320001", "a")
        b = self.client("3320002", "b")
        c = self.client("3320003", "c")
        for client in (a, b, c):
            self.assertIsNotNone(client.object_ids())
        self.move_to_bucket(c, 1)
        return a, b, c

    @staticmethod
    def events(client):
        return client.take_all("msgNetGameEvent", 0.5)

    def test_forwarding(self):
        a, b, c = self.three_clients()
        message = net_game_event([b.net_id, c.net_id, b.net_id], GIVE_WEAPON, give_weapon_body(-5))
        a.send("msgNetGameEvent", message)
        got = b.wait_for_message("msgNetGameEvent")
        self.assertIsNotNone(got, "b got nothing")
        self.assertEqual(struct.unpack_from("<H", got, 4)[0], a.net_id)
        self.assertEqual(got[6:], message[1 + 3 * 2:], "every byte after the header unchanged")
        self.assertEqual(self.events(b), [], "b got the event once")
        self.assertEqual(self.events(c), [], "c is in another bucket")

        # The handler's arguments: the sender's id and the record's fields.
        self.wait_until(lambda: self.watcher_lines("fields"), "no giveWeaponEvent fields")
        self.assertEqual(self.watcher_lines("fields")[0], "%d:5:%d:true:-5:true" % (a.net_id, 0xF4A0EF99 - (1 << 32)))
        echo = a.latent_event()
        self.assertIsNotNone(echo, "no echo of the handler's arguments\n" + self.server.output)
        self.assertEqual(echo[0], "giveWeaponEcho")
        self.assertEqual(msgpack.unpackb(echo[1]), [str(a.net_id), {
            "pedId": 5, "weaponType": 0xF4A0EF99 - (1 << 32), "unk1": True, "ammo": -5, "givenAsPickup": True}])

        a.send("msgNetGameEvent", net_game_event([b.net_id], GIVE_WEAPON, give_weapon_body(-77)))
        self.wait_until(lambda: self.watcher_lines("give").count(str(a.net_id)) == 2, "no second giveWeaponEvent")
        self.assertEqual(self.events(b), [], "a cancel stops the forward")

        a.send("msgNetGameEvent", net_game_event([b.net_id], PHONE_EXPLOSION, b"\1"))
        a.send("msgNetGameEvent", net_game_event([b.net_id], BLOCKED, b"\1"))
        header = 4 + 1 + 2 + 7
        a.send("msgNetGameEvent", net_game_event([b.net_id], 0, padding=LIMIT + 1 - header))
        a.send("msgNetGameEvent", net_game_event([b.net_id], 0, padding=LIMIT - header))
        got = b.wait_for_message("msgNetGameEvent")
        self.assertIsNotNone(got)
        self.assertEqual(len(got), LIMIT - 4 - 1 - 2 + 6, "only the message at the limit came through")
        self.assertEqual(self.events(b), [])

    def test_v2_needs_the_senders_player(self):
        a, b, c = self.three_clients()
        d = self.client("3320004", "d")
        a.send_clones(Clones().timestamp(1000).create(0x1111, 1, PLAYER).sync(0x1111, 1, player_position_body(0, 0)))
        b.send_clones(Clones().timestamp(1000).create(0x3333, 65, PLAYER)
                      .sync(0x3333, 65, player_position_body(100, 0)))
        prefix = struct.pack("<I", MSG["msgPackedClones"])
        b.wait_for(lambda p: p[:4] == prefix and any(x.get("id") == 1 for x in decode_clones(p)[1]))
        v2 = struct.pack("<BH", 1, b.net_id) + struct.pack("<IHB", FIRE_HASH, 7, 0) + b"\x40"
        self.wait_until(lambda: a.send("msgNetGameEventV2", v2) or b.wait_for_message("msgNetGameEventV2", 0.5),
                        "b never got a's event")
        # The script's line comes through the server's output a moment later.
        self.wait_until(lambda: "%d:1:2:false:-1700" % a.net_id in self.watcher_lines("fire"),
                        "no fireEvent with two default fires from a")
        d.send("msgNetGameEventV2", v2)
        self.wait_until(lambda: any(line.startswith(str(d.net_id)) for line in self.watcher_lines("fire")),
                        "no fireEvent from d")
        # a's event may have gone more than once before b heard it, and a copy may still come.
        from_d = [p for p in b.take_all("msgNetGameEventV2", 0.5) if struct.unpack_from("<H", p, 4)[0] == d.net_id]
        self.assertEqual(from_d, [], "d has no player: nobody sees it")

    def test_request_control(self):
        self.start("legacy", [("sv_filterRequestControl", "2")])
        a, b = self.clients_with_ids("3320001", "3320002")
        # The player first: an entity in no player's scope is collected.
        self.spawn(a, 0x1111, 1, PLAYER, player_position_body(0, 0))
        car = self.spawn(a, 0x2222, 2, AUTOMOBILE, vehicle_position_body(5, 0))
        self.spawn(a, 0x3333, 3, AUTOMOBILE, vehicle_position_body(-5, 0))

        def request(object_id):
            return lambda event_id: net_game_event([a.net_id], REQUEST_CONTROL, BitWriter().u(13, object_id).data(),
                                                   event_id=event_id)

        def forwarded(object_id, reaches, what):
            self.assert_relayed(b, a, request(object_id), reaches, what)

        def dropped(object_id):
            return not self.relayed(b, a, request(object_id), DROPPED_AFTER)

        forwarded(2, True, "an empty automobile is forwarded")
        forwarded(3, True, "so is the other one before a player gets in")
        # The world tick seats the player from its ped game state; the clone message is unreliable, so it
        # goes again until the seat shows.
        seat = Clones().timestamp(1001).sync(0x1111, 1, player_seat_body(3, 0))
        self.wait_until(lambda: a.send_clones(seat) or dropped(3), "a car a player drives is still forwarded")
        forwarded(1, False, "a player is dropped")
        forwarded(77, False, "no such entity")
        # Requests are decided in the order they came: once this one has passed, the two above were decided
        # in this mode too, and neither takes the next mode's one warning.
        forwarded(2, True, "the empty car still is")

        warning = re.compile(r"A client \(slotID \d+\) tried to use NetworkRequestControlOfEntity \(entity network "
                             r"ID 1\), but it was rejected \(Entity is a player\)\.")
        self.server.send("set sv_filterRequestControl -1")
        self.wait_until(lambda: dropped(1) and warning.search(self.server.output), "no warning for the player")
        forwarded(1, False, "a player is dropped again")
        self.assertEqual(self.server.output.count("NetworkRequestControlOfEntity is deprecated"), 1,
                         "one warning per two minutes")

        self.server.send("set sv_filterRequestControl 4")
        self.wait_until(lambda: dropped(2), "mode 4 still forwards")
        self.command("ignore_filter %s" % car, "ignoring\t")
        forwarded(2, True, "the ignore flag passes mode 4")
        forwarded(1, False, "but never for a player")

    def test_arrays(self):
        a, b, c = self.three_clients([("rateLimiter_arrayUpdate_rate", "0.02"),
                                      ("rateLimiter_arrayUpdate_burst", "5")])
        a.send("msgArrayUpdate", struct.pack("<BHH", 4, 3, 2) + b"hi")
        got = b.wait_for_message("msgArrayUpdate")
        self.assertIsNotNone(got, "b got no array element")
        self.assertEqual(struct.unpack_from("<BHII", got, 4), (4, a.net_id, 3, 2))
        self.assertEqual(got[15:], b"hi")
        self.assertEqual(b.take_all("msgArrayUpdate", 0.5), [])
        self.assertEqual(c.take_all("msgArrayUpdate", 0.1), [])
        self.assertEqual(a.take_all("msgArrayUpdate", 0.1), [])

        for element in range(10, 20):
            a.send("msgArrayUpdate", struct.pack("<BHH", 7, element, 1) + b"x")
        elements = set()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and len(elements) < 4:
            elements.update(struct.unpack_from("<I", p, 7)[0] for p in b.take_all("msgArrayUpdate", 0.2))
        elements.update(struct.unpack_from("<I", p, 7)[0] for p in b.take_all("msgArrayUpdate", 1.0))
        self.assertEqual(len(elements), 4, "the burst of 5 had one write left: %r" % sorted(elements))


class GameBuildTest(TandemCase):
    """Event types as the enforced build numbers them; each build in a process of its own."""
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-netevents-build-"
    scratch_dir = SCRATCH_DIR
    script = WATCHER

    def forwarded(self, build, cases):
        self.start("legacy", extra_args=("+set", "sv_enforceGameBuild", str(build)))
        a = self.client("3330001", "a")
        b = self.client("3330002", "b")
        for event_type, reaches in cases:
            self.assert_relayed(a, b, lambda event_id: net_game_event([b.net_id], event_type, b"\1", event_id=event_id),
                                reaches, "type %d at build %d" % (event_type, build))

    def test_build_2060(self):
        # 62 is the phone explosion (61), 67 the blocked kind (66), 68 is 67.
        self.forwarded(2060, ((61, True), (62, False), (67, False), (68, True)))

    def test_build_2944(self):
        # 62 is 61; 66 and 67 are 65 and 67, so the blocked kind never comes.
        self.forwarded(2944, ((62, False), (66, True), (67, True), (68, True)))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
