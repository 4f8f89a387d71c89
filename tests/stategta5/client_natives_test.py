#!/usr/bin/env python3
"""The natives a player's client runs, from the shipped description, on the
real QuovanServer in legacy Tandem mode with stock ENet players that join
and own their ped. Run with /usr/bin/python3.

SetEntityCoords on a's ped reaches a as one msgRpcNative, byte for byte,
and b nothing; SetPlayerModel(b) reaches b. CreateVehicle goes to the
player nearest the position alone; while the creation is pending, calls on
its handle go to that player and GetEntityCoords answers what was sent;
once that player's clone create carries the creation id the handle names
the vehicle, whose synced position GetEntityCoords reads. AddBlipForCoord reaches every player under one
creation id, SetBlipSprite on its handle reaches them all and GetBlipSprite
answers it. A call on an entity nobody owns waits until a player owns it.
A player leaving mid-creation takes the creation along. Bad input fails or
warns, and sends nothing. Every runtime (untyped and typed Lua 5.4, Lua 5.3,
JavaScript, .NET) calls the natives by name.
"""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tandem_case import TandemCase  # noqa: E402
from game_client import Clones, decode_clones, joaat, joaat_folded  # noqa: E402
from game_client import player_position_body, vehicle_position_body  # noqa: E402
from harness import compile_dotnet  # noqa: E402
from rpc_messages import LUA_SAY, head  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

PLAYER, AUTOMOBILE = 11, 0
CREATE = 1
OBJECT_BASE = 16777216
MODEL = joaat_folded("adder")

# The untyped Lua 5.4 watcher: one console command per call, each printing
# one line "tag<TAB>text".
WATCHER = LUA_SAY + r"""
local function number(text) return tonumber(text) end
AddEventHandler('entityCreated', function(handle) say('created', handle) end)
AddEventHandler('playerDropped', function() say('dropped', source) end)
RegisterCommand('coords', function(_, args)
	SetEntityCoords(number(args[1]), 1.5, -2.5, 30.0, false, true, false, true)
	say('sent', 'coords')
end, false)
RegisterCommand('model', function(_, args)
	SetPlayerModel(args[1], GetHashKey('mp_m_freemode_01'))
	say('sent', 'model')
end, false)
RegisterCommand('vehicle', function(_, args)
	say('vehicle', CreateVehicle(GetHashKey('adder'), number(args[1]) + 0.0, number(args[2]) + 0.0, 0.0, 90.0, true, false))
end, false)
RegisterCommand('where', function(_, args)
	local at = GetEntityCoords(number(args[1]))
	say('where', math.floor(at.x + 0.5), math.floor(at.y + 0.5), math.floor(at.z + 0.5))
end, false)
RegisterCommand('blip', function()
	local blip = AddBlipForCoord(1.0, 2.0, 3.0)
	SetBlipSprite(blip, 7)
	say('blip', blip, GetBlipSprite(blip))
end, false)
RegisterCommand('automobile', function(_, args)
	local car = CreateAutomobile(GetHashKey('adder'), number(args[1]) + 0.0, number(args[2]) + 0.0, 0.0, 0.0)
	SetEntityCoords(car, 7.0, 8.0, 9.0, false, false, false, false)
	say('automobile', car)
end, false)
RegisterCommand('try', function(_, args)
	local ok, problem = pcall(SetEntityCoords, number(args[1]), 0.0, 0.0, 0.0, false, false, false, false)
	say('try', ok, reason(problem))
end, false)
RegisterCommand('bad', function(_, args)
	local ped = number(args[1])
	local ok, problem = pcall(SetVehicleNumberPlateText, ped, nil)
	say('bad', 'nil', ok, reason(problem))
	ok, problem = pcall(SetEntityCoords, 0x20000 + (77 << 8), 0.0, 0.0, 0.0, false, false, false, false)
	say('bad', 'missing', ok, reason(problem))
	SetPlayerModel('99', 1)
	SetPlayerModel('99', 1)
	say('bad', 'absent', 'done')
end, false)
RegisterCommand('heading', function(_, args)
	TriggerEvent('rpc:heading', number(args[1]))
end, false)
AddEventHandler('rpc:heading', function(ped)
	SetEntityHeading(ped, 90.0)
	say('heading', 'watcher')
end)
print('watcher ready')
"""

LUA_HEADING = r"""
AddEventHandler('rpc:heading', function(ped)
	SetEntityHeading(ped, 90.0)
	print('heading', GetCurrentResourceName())
end)
"""

# The typed wrapper makes numbers of integers: the coordinates travel as floats.
TYPED_KINDS = r"""
RegisterCommand('kinds', function(_, args)
	SetEntityCoords(tonumber(args[1]), 1, 2, 3)
	print('kinds', 'sent')
end, false)
"""

JS_HEADING = r"""
AddEventHandler('rpc:heading', (ped) => {
  SetEntityHeading(ped, 90.0);
  console.log(['heading', GetCurrentResourceName()].join('\t'));
});
"""

DOTNET_HEADING = r"""
using System;
using Halvard.Core;

public class Heading : BaseScript
{
    public Heading()
    {
        On("rpc:heading", new Action<int>(ped => {
            API.SetEntityHeading(ped, 90.0f);
            Print("heading", ResourceName);
        }));
    }
}
"""

LUA54 = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
TYPED = LUA54 + "is_kezv2 'yes'\nuse_experimental_kyv2_oal 'yes'\n"
LUA53 = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n"
RUNTIMES = {
    "typedres": {"kymanifest.lua": TYPED, "server.lua": LUA_HEADING + TYPED_KINDS},
    "lua53res": {"kymanifest.lua": LUA53, "server.lua": LUA_HEADING},
    "jsres": {"kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'main.js'\n", "main.js": JS_HEADING},
    "netres": {"kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Heading.net.dll'\n"},
}


def creation_id(message):
    return struct.unpack_from("<I", message, 16)[0]


class ClientNativesTest(TandemCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-clientnatives-"
    scratch_dir = SCRATCH_DIR
    script = WATCHER

    def players(self, *positions):
        """Players a, b, ... that joined, each with its ped at its position (x, y); returns the clients and
        the peds' script handles."""
        clients, peds = [], []
        for i, position in enumerate(positions):
            client = self.client("337%04d" % i, chr(ord("a") + i))
            ids, _ = client.object_ids()
            self.assertTrue(client.wait_for_clone_frame(), "no clone frame for " + client.name)
            client.ids = list(ids)
            clients.append(client)
        for client, position in zip(clients, positions):
            client.ped = None
            if position is not None:
                client.ped = client.ids.pop(0)
                peds.append(int(self.spawn(client, 0x1000 + client.ped, client.ped, PLAYER,
                                           player_position_body(*position))))
            else:
                peds.append(None)
        return clients, peds

    def say(self, line, tag):
        """Runs the console line and answers the text of the tag's newest line."""
        self.command(line, tag + "\t")
        return self.watcher_lines(tag)[-1]

    def rpc(self, client, timeout=20.0):
        return client.wait_for_message("msgRpcNative", timeout)

    def nothing_more(self, *clients):
        for client in clients:
            self.assertEqual(client.take_all("msgRpcNative", 0.3), [], client.name)

    def test_a_peds_native_reaches_its_owner_and_a_players_native_that_player(self):
        self.start("legacy")
        (a, b), (ped, _) = self.players((0, 0), (100, 0))
        self.say("coords %d" % ped, "sent")
        got = self.rpc(a)
        self.assertEqual(got, head("SET_ENTITY_COORDS") + struct.pack("<IfffBBBB", a.ped, 1.5, -2.5, 30.0, 0, 1, 0, 1),
                         self.server.output)
        self.assertEqual(b.take_all("msgRpcNative", 0.3), [], "only the ped's owner")
        self.assertEqual(self.say("where %d" % ped, "where"), "0 0 0", "the server holds the ped: its synced place")

        # The player's net id names the same ped.
        self.say("coords %d" % a.net_id, "sent")
        self.assertEqual(self.rpc(a), got)

        self.say("model %d" % b.net_id, "sent")
        self.assertEqual(self.rpc(b), head("SET_PLAYER_MODEL") + struct.pack("<HI", b.net_id,
                                                                                joaat_folded("mp_m_freemode_01")))
        self.nothing_more(a, b)

    def test_a_vehicle_is_made_by_the_nearest_player_and_its_handle_names_it(self):
        self.start("legacy")
        (a, b), _ = self.players((0, 0), (100, 0))
        handle = int(self.say("vehicle 90 5", "vehicle"))
        self.assertGreaterEqual(handle, 0x20000)
        got = self.rpc(b)
        self.assertIsNotNone(got, self.server.output)
        token = creation_id(got)
        self.assertEqual(got, head("CREATE_VEHICLE", creation=token)
                         + struct.pack("<IffffBB", MODEL, 90.0, 5.0, 0.0, 90.0, 1, 0))
        self.assertEqual(a.take_all("msgRpcNative", 0.3), [], "exactly one client makes it")

        # While pending, the handle names the creation: calls go to b, and the getter answers what was sent.
        self.say("coords %d" % handle, "sent")
        self.assertEqual(self.rpc(b), head("SET_ENTITY_COORDS")
                         + struct.pack("<IfffBBBB", token | 0x80000000, 1.5, -2.5, 30.0, 0, 1, 0, 1))
        self.assertEqual(self.say("where %d" % handle, "where"), "2 -2 30")

        # b makes it, with the creation id as its token.
        car = b.ids.pop(0)
        b.send_clones(Clones().timestamp(2000).create(0x2222, car, AUTOMOBILE, token=token)
                      .sync(0x2222, car, vehicle_position_body(91, 6)))
        self.wait_until(lambda: str(handle) in self.watcher_lines("created"), "the vehicle did not bind the handle")
        self.assertEqual(self.say("where %d" % handle, "where"), "91 6 0")

    def test_a_blip_is_made_on_every_player_under_one_creation_id(self):
        self.start("legacy")
        (a, b), _ = self.players((0, 0), None)
        blip, sprite = self.say("blip", "blip").split(" ")
        blip = int(blip)
        self.assertEqual(sprite, "7")
        made = [self.rpc(a), self.rpc(b)]
        self.assertEqual(made[0], made[1])
        token = creation_id(made[0])
        self.assertEqual(blip, token + OBJECT_BASE)
        self.assertEqual(made[0], head("ADD_BLIP_FOR_COORD", creation=token) + struct.pack("<fff", 1.0, 2.0, 3.0))
        sprite_set = head("SET_BLIP_SPRITE") + struct.pack("<Ii", blip, 7)
        self.assertEqual([self.rpc(a), self.rpc(b)], [sprite_set, sprite_set])
        self.nothing_more(a, b)

    def test_a_call_on_an_entity_nobody_owns_waits_for_its_owner(self):
        self.start("legacy")
        (b,), _ = self.players((100, 0))
        car = int(self.say("automobile 110 5", "automobile"))
        self.assertGreaterEqual(car, 0x20000)
        self.assertEqual(b.take_all("msgRpcNative", 0.3), [], "nobody owns it yet")

        # The world tick hands it to b; once b has it the call comes.
        created = None
        while created is None:
            packet = b.wait_for_message("msgPackedClones")
            self.assertIsNotNone(packet, "the automobile was not handed to b\n" + self.server.output)
            created = next((c for c in decode_clones(packet)[1] if c["kind"] == CREATE and c["id"] == 8191), None)
        self.assertEqual(created["owner"], b.net_id)
        # Its first update from b says b has it.
        b.send_clones(Clones().timestamp(3000).sync(created["uniqifier"], 8191, vehicle_position_body(110, 5)))
        got = self.rpc(b)
        self.assertEqual(got, head("SET_ENTITY_COORDS") + struct.pack("<IfffBBBB", 8191, 7.0, 8.0, 9.0, 0, 0, 0, 0))

    def test_a_player_leaving_mid_creation_takes_the_creation_along(self):
        self.start("legacy")
        (a, b), _ = self.players((0, 0), None)
        handle = int(self.say("vehicle 1 1", "vehicle"))
        self.assertIsNotNone(self.rpc(a))
        self.assertEqual(b.take_all("msgRpcNative", 0.3), [])
        a.close()
        self.wait_until(lambda: str(a.net_id) in self.watcher_lines("dropped"), "a did not leave")
        self.assertEqual(self.say("try %d" % handle, "try"), "false Tried to access invalid entity: %d" % handle)

    def test_bad_input_fails_or_warns_and_sends_nothing(self):
        self.start("legacy")
        # Nobody to make it: 0, and one warning.
        self.assertEqual(self.say("vehicle 0 0", "vehicle"), "0")
        self.assertEqual(self.say("vehicle 0 0", "vehicle"), "0")
        (a,), (ped,) = self.players((0, 0))
        self.command("bad %d" % ped, "absent done")
        self.assertEqual(self.watcher_lines("bad")[:2], ["nil false Argument at index 1 was null.",
                                                          "missing false Tried to access invalid entity: 150784"])
        output = self.server.output
        self.assertEqual(output.count("SET_PLAYER_MODEL was given a player that is not connected"), 1, output)
        self.assertEqual(output.count("CREATE_VEHICLE found no joined player to make it"), 1, output)
        self.nothing_more(a)

    def test_every_runtime_calls_the_natives_by_name(self):
        net = os.path.join(self.cwd, "resources", "netres")
        os.makedirs(net)
        compile_dotnet(BIN_DIR, net, "Heading.net.dll", DOTNET_HEADING)
        self.start("legacy", resources=RUNTIMES)
        (a,), (ped,) = self.players((0, 0))
        self.command("heading %d" % ped, "heading\twatcher")
        callers = {}
        for _ in range(len(RUNTIMES) + 1):
            got = self.rpc(a)
            self.assertIsNotNone(got, "%s\n%s" % (sorted(callers), self.server.output))
            (caller,) = struct.unpack_from("<I", got, 12)
            callers[caller] = got
        for name in ["watcher"] + list(RUNTIMES):
            with self.subTest(name):
                self.assertIn(joaat(name), callers)
                message = callers[joaat(name)]
                self.assertEqual(message[:12], head("SET_ENTITY_HEADING")[:12])
                self.assertEqual(message[16:], struct.pack("<If", a.ped, 90.0))

        # Integers given to the typed wrapper's numbers travel as floats.
        self.command("kinds %d" % ped, "kinds\tsent")
        got = self.rpc(a)
        self.assertEqual(got[:16], head("SET_ENTITY_COORDS", caller="typedres"))
        self.assertEqual(got[20:], struct.pack("<fffBBBB", 1.0, 2.0, 3.0, 0, 0, 0, 0))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
