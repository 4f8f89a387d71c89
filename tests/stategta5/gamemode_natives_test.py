#!/usr/bin/env python3
"""The natives a gamemode reaches for, on one real QuovanServer in legacy
Tandem mode with stock ENet players that join and own their ped. Run with
/usr/bin/python3.

- A blip made, styled and named before anyone joined reaches each player as
  it joins, with the last call of each native made on it, byte for byte; a
  removed one never does, and RemoveBlip reaches everyone and forgets it.
- Every forwarded native the catalogue gained since its first 78 reaches the
  right client byte for byte, its arguments written as the description the
  build wrote from the catalogue says.
- 1,000 blips have 1,000 handles, and each call reaches its own blip.
- A whole number given for a float goes out as that number, in every
  runtime.
- Getters take a player's net id as their setters do, fail on a handle that
  names nothing, and what was kept for a creation goes when its player does.
- Lua 5.3, typed Lua, JavaScript and .NET call the new natives by name; the
  JavaScript resource uses the short names alone (on, onNet, emit,
  emitNet, setTick, clearTick).
"""

import json
import os
import struct
import sys
import unittest

import msgpack

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tandem_case import TandemCase  # noqa: E402
from game_client import MSG, decode_net_event, joaat, joaat_folded, player_position_body  # noqa: E402
from harness import compile_dotnet, lines_on  # noqa: E402
from rpc_messages import LUA_SAY, head  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "code", "natives", "generators"))
import catalogue  # noqa: E402
import rpc_description  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
SHIPPED_BY_HAND = os.path.join(ROOT, "code", "natives", "tests", "shipped_rpc_natives.json")

PLAYER = 11
OBJECT_BASE = 16777216
NO_ENTITY = 0x20000 + (77 << 8)
PISTOL = joaat_folded("weapon_pistol")

# The untyped Lua 5.4 watcher. At load, before anyone joins, it makes a blip,
# styles and names it, and makes and removes a second one. Its commands print
# one line "tag<TAB>text" each; `call` runs a global with typed arguments
# (i: integer, f: float, b: boolean, h: hash, s: text).
WATCHER = LUA_SAY + r"""
local function value(token)
	local kind, text = token:match('^(%a):(.*)$')
	if kind == 'i' or kind == 'h' then return math.tointeger(tonumber(text)) end
	if kind == 'f' then return tonumber(text) + 0.0 end
	if kind == 'b' then return text == '1' end
	return text
end

local start = AddBlipForCoord(1.0, 2.0, 3.0)
SetBlipSprite(start, 1)
SetBlipColour(start, 5)
SetBlipSprite(start, 2)
BeginTextCommandSetBlipName('STRING')
AddTextComponentSubstringPlayerName('Garage')
EndTextCommandSetBlipName(start)
RemoveBlip(AddBlipForCoord(9.0, 9.0, 9.0))
print('start', start)

AddEventHandler('entityCreated', function(handle) say('created', handle) end)
AddEventHandler('playerDropped', function() say('dropped', source) end)
AddEventHandler('gm:done', function(runtime) say('done', runtime) end)
RegisterCommand('call', function(_, args)
	local name = table.remove(args, 1)
	local values = {}
	for i, token in ipairs(args) do values[i] = value(token) end
	local ok, problem = pcall(_G[name], table.unpack(values, 1, #args))
	say('call', name, ok and 'ok' or reason(problem))
end, false)
RegisterCommand('get', function(_, args)
	local results = table.pack(pcall(_G[args[1]], value(args[2])))
	if not results[1] then
		say('get', args[1], reason(results[2]))
		return
	end
	local shown = {}
	for i = 2, results.n do
		local v = results[i]
		if type(v) == 'vector3' then
			v = ('%d %d %d'):format(math.floor(v.x + 0.5), math.floor(v.y + 0.5), math.floor(v.z + 0.5))
		end
		shown[#shown + 1] = tostring(v)
	end
	say('get', args[1], 'ok', table.concat(shown, ' '))
end, false)
RegisterCommand('blip', function() say('blip', AddBlipForCoord(4.0, 5.0, 6.0)) end, false)
RegisterCommand('vehicle', function(_, args)
	say('vehicle', CreateVehicle(GetHashKey('adder'), tonumber(args[1]) + 0.0, tonumber(args[2]) + 0.0, 0.0, 0.0,
		true, false))
end, false)
RegisterCommand('many', function(_, args)
	local count = tonumber(args[1])
	local handles, seen, distinct, wrong = {}, {}, 0, 0
	for i = 1, count do handles[i] = AddBlipForCoord(i + 0.0, 0.0, 0.0) end
	for i = 1, count do SetBlipSprite(handles[i], i) end
	for i = 1, count do
		if not seen[handles[i]] then
			seen[handles[i]] = true
			distinct = distinct + 1
		end
		if GetBlipSprite(handles[i]) ~= i then wrong = wrong + 1 end
	end
	for i = 1, count do RemoveBlip(handles[i]) end
	say('many', distinct, wrong)
end, false)
RegisterCommand('dress', function(_, args) TriggerEvent('gm:dress', math.tointeger(tonumber(args[1]))) end, false)
print('watcher ready')
"""

# The same dressing in each runtime, by name: a place given in whole numbers,
# health, ammunition, clothes.
LUA_DRESS = r"""
AddEventHandler('gm:dress', function(ped)
	SetEntityCoords(ped, 100, 200, 30, false, false, false, false)
	SetEntityHealth(ped, 150)
	AddAmmoToPed(ped, GetHashKey('weapon_pistol'), 40)
	SetPedComponentVariation(ped, 11, 4, 0, 0)
	TriggerEvent('gm:done', GetCurrentResourceName())
end)
"""

# The JavaScript resource knows only the short names.
JS_SHORT_NAMES = r"""
on('gm:dress', (ped) => {
  SetEntityCoords(ped, 100, 200, 30, false, false, false, false);
  SetEntityHealth(ped, 150);
  AddAmmoToPed(ped, 'weapon_pistol', 40);
  SetPedComponentVariation(ped, 11, 4, 0, 0);
  emit('gm:done', GetCurrentResourceName());
});
onNet('gm:hello', (text) => emitNet('gm:hi', source, `${text}!`));
let ticks = 0;
const counting = setTick(() => {
  ticks += 1;
  if (ticks === 5) {
    clearTick(counting);
    console.log('ticks\t5');
  } else if (ticks > 5) {
    console.log('ticks\tafter');
  }
});
"""

DOTNET_DRESS = r"""
using System;
using Halvard.Core;

public class Dress : BaseScript
{
    public Dress()
    {
        On("gm:dress", new Action<int>(ped => {
            API.SetEntityCoords(ped, 100, 200, 30, false, false, false, false);
            API.SetEntityHealth(ped, 150);
            API.AddAmmoToPed(ped, (uint)API.GetHashKey("weapon_pistol"), 40);
            API.SetPedComponentVariation(ped, 11, 4, 0, 0);
            TriggerEvent("gm:done", ResourceName);
        }));
    }
}
"""

LUA54 = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
TYPED = LUA54 + "is_kezv2 'yes'\nuse_experimental_kyv2_oal 'yes'\n"
LUA53 = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n"
RUNTIMES = {
    "lua53gm": {"kymanifest.lua": LUA53, "server.lua": LUA_DRESS},
    "typedgm": {"kymanifest.lua": TYPED, "server.lua": LUA_DRESS},
    "jsgm": {"kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'main.js'\n", "main.js": JS_SHORT_NAMES},
    "netgm": {"kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Dress.net.dll'\n"},
}


def text(value):
    return struct.pack("<H", len(value)) + value.encode()


def server_event(name, payload):
    """A msgServerEvent as docs/protocol.md lays it out."""
    name = name.encode() + b"\0"
    return struct.pack("<IH", joaat("msgServerEvent"), len(name)) + name + payload


def new_natives():
    """The forwarded natives the catalogue has beyond the description first written by hand, but those that
    make something or name a blip, which have cases of their own; the one that removes last."""
    with open(SHIPPED_BY_HAND) as f:
        by_hand = {entry["name"] for entry in json.load(f)}
    natives = [native for native in catalogue.read()
               if native.client and native.registered not in by_hand and not native.creates
               and not native.text_command]
    return sorted(natives, key=lambda native: native.removes)


class GamemodeNativesTest(TandemCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-gamemode-natives-"
    scratch_dir = SCRATCH_DIR
    script = WATCHER

    def join(self, guid, name, position):
        """A player that joined and owns its ped at the position; its ped's object id is `ped`, its handle
        `ped_handle`."""
        client = self.client(guid, name)
        ids, _ = client.object_ids()
        self.assertTrue(client.wait_for_clone_frame(), "no clone frame for " + name)
        client.ped = ids[0]
        client.ped_handle = int(self.spawn(client, 0x1000 + client.ped, client.ped, PLAYER,
                                           player_position_body(*position)))
        return client

    def say(self, line, tag):
        """Runs the console line and answers the text of the tag's newest line."""
        self.command(line, tag + "\t")
        return self.watcher_lines(tag)[-1]

    def rpcs(self, client, count):
        got = []
        for _ in range(count):
            message = client.wait_for_message("msgRpcNative", 20.0)
            self.assertIsNotNone(message, "%d of %d to %s\n%s" % (len(got), count, client.name, self.server.output))
            got.append(message)
        return got

    def nothing_more(self, *clients):
        for client in clients:
            self.assertEqual(client.take_all("msgRpcNative", 0.3), [], client.name)

    def start_blip_messages(self, blip):
        """What a player who joins is sent of the blip the watcher made at load."""
        created = blip - OBJECT_BASE
        return [
            head("ADD_BLIP_FOR_COORD", creation=created) + struct.pack("<fff", 1.0, 2.0, 3.0),
            head("SET_BLIP_COLOUR") + struct.pack("<Ii", blip, 5),
            head("SET_BLIP_SPRITE") + struct.pack("<Ii", blip, 2),
            head("BEGIN_TEXT_COMMAND_SET_BLIP_NAME") + text("STRING"),
            head("ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME") + text("Garage"),
            head("END_TEXT_COMMAND_SET_BLIP_NAME") + struct.pack("<I", blip),
        ]

    def call_and_expect(self, native, player, blip):
        """The console call of the native with one value of each argument's kind, and the message its client
        should get."""
        tokens, body = [], b""
        for index, (kind, wire) in enumerate(zip(native.arguments, rpc_description.types_of(native))):
            if wire == "Entity":
                handle = player.ped_handle if index == 0 else 0
                tokens.append("i:%d" % handle)
                body += struct.pack("<I", player.ped if index == 0 else 0)
            elif wire == "Player":
                tokens.append("s:%d" % player.net_id)
                body += struct.pack("<H", player.net_id)
            elif wire in ("ObjRef", "ObjDel"):
                tokens.append("i:%d" % blip)
                body += struct.pack("<I", blip)
            elif wire == "int":
                tokens.append("i:3")
                body += struct.pack("<i", 3)
            elif wire == "float":
                tokens.append("f:1.5")
                body += struct.pack("<f", 1.5)
            elif wire == "BOOL":
                tokens.append("b:1")
                body += b"\x01"
            elif wire == "Hash":
                tokens.append("h:4660")
                body += struct.pack("<I", 4660)
            else:
                self.assertEqual(wire, "charPtr", native.registered)
                tokens.append("s:plate")
                body += text("plate")
        self.assertEqual(self.say("call %s %s" % (native.natives_file_function, " ".join(tokens)), "call"),
                         "%s ok" % native.natives_file_function)
        return head(native.registered) + body

    def test_a_gamemode_acts_on_the_world_for_every_player(self):
        net = os.path.join(self.cwd, "resources", "netgm")
        os.makedirs(net)
        compile_dotnet(BIN_DIR, net, "Dress.net.dll", DOTNET_DRESS)
        self.start("legacy", resources=RUNTIMES)
        start = int(self.watcher_lines("start")[0])
        self.assertEqual(start, OBJECT_BASE + 1, "a new server's first blip")

        a = self.join("4440001", "a", (10, 20))
        with self.subTest("a blip made before a player joins reaches it as it joins"):
            self.assertEqual(self.rpcs(a, 6), self.start_blip_messages(start))
            self.nothing_more(a)

        with self.subTest("every new native reaches its client byte for byte"):
            blip = int(self.say("blip", "blip"))
            self.rpcs(a, 1)
            for native in new_natives():
                expected = self.call_and_expect(native, a, blip)
                self.assertEqual(self.rpcs(a, 1), [expected], native.registered)
            self.nothing_more(a)

        b = self.join("4440002", "b", (30, 40))
        with self.subTest("a player who joins later gets the blip's last state, and no removed blip"):
            self.assertEqual(self.rpcs(b, 6), self.start_blip_messages(start))
            self.nothing_more(b)
        with self.subTest("RemoveBlip reaches everyone and the blip is forgotten"):
            self.assertEqual(self.say("call RemoveBlip i:%d" % start, "call"), "RemoveBlip ok")
            removed = head("REMOVE_BLIP") + struct.pack("<I", start)
            self.assertEqual([self.rpcs(a, 1), self.rpcs(b, 1)], [[removed], [removed]])
            self.assertEqual(self.say("call SetBlipColour i:%d i:1" % start, "call"),
                             "SetBlipColour Tried to access invalid blip: %d" % start)
            c = self.join("4440003", "c", (500, 0))
            self.nothing_more(a, b, c)

        with self.subTest("1,000 blips, 1,000 handles, each call on its own blip"):
            self.assertEqual(self.say("many 1000", "many"), "1000 0")
            messages = self.rpcs(c, 3000)
            made = {struct.unpack_from("<f", m, 20)[0]: struct.unpack_from("<I", m, 16)[0] + OBJECT_BASE
                    for m in messages[:1000]}
            self.assertEqual(len(set(made.values())), 1000)
            sprites = {struct.unpack_from("<i", m, 20)[0]: struct.unpack_from("<I", m, 16)[0]
                       for m in messages[1000:2000]}
            self.assertEqual({i: sprites.get(i) for i in range(1, 1001)}, {i: made[float(i)] for i in range(1, 1001)})
            self.assertEqual([m[:16] for m in messages[2000:]], [head("REMOVE_BLIP")] * 1000)
            self.rpcs(a, 3000)
            self.rpcs(b, 3000)

        with self.subTest("a whole number given for a float goes out as that number"):
            self.assertEqual(self.say("call SetEntityCoords i:%d i:100 i:200 i:30 b:0 b:0 b:0 b:0" % a.net_id, "call"),
                             "SetEntityCoords ok")
            self.assertEqual(self.rpcs(a, 1), [head("SET_ENTITY_COORDS")
                                               + struct.pack("<IfffBBBB", a.ped, 100, 200, 30, 0, 0, 0, 0)])

        with self.subTest("getters take what their setters take and fail where they fail"):
            self.assertEqual(self.say("get GetEntityCoords i:%d" % a.net_id, "get"), "GetEntityCoords ok 10 20 0")
            by_ped = self.say("get GetPedArmour i:%d" % a.ped_handle, "get")
            self.assertEqual(self.say("get GetPedArmour i:%d" % a.net_id, "get"), by_ped)
            self.assertEqual(self.say("get GetEntityHeading i:%d" % NO_ENTITY, "get"),
                             "GetEntityHeading Tried to access invalid entity: %d" % NO_ENTITY)
            car = int(self.say("vehicle 500 0", "vehicle"))
            self.assertGreaterEqual(car, 0x20000)
            self.rpcs(c, 1)
            self.assertEqual(self.say("call SetEntityHeading i:%d f:45" % car, "call"), "SetEntityHeading ok")
            self.rpcs(c, 1)
            self.assertEqual(self.say("get GetEntityHeading i:%d" % car, "get"), "GetEntityHeading ok 45.0")
            c.close()
            self.wait_until(lambda: str(c.net_id) in self.watcher_lines("dropped"), "c did not leave")
            for getter in ("GetEntityHeading", "GetVehicleDirtLevel"):
                self.assertEqual(self.say("get %s i:%d" % (getter, car), "get"),
                                 "%s Tried to access invalid entity: %d" % (getter, car))

        with self.subTest("every runtime calls the new natives by name, whole numbers for floats too"):
            self.server.send("dress %d" % a.net_id)
            self.wait_until(lambda: len(self.watcher_lines("done")) == len(RUNTIMES), "not every runtime dressed")
            by_caller = {}
            for message in self.rpcs(a, 4 * len(RUNTIMES)):
                by_caller.setdefault(struct.unpack_from("<I", message, 12)[0], []).append(message[16:])
            expected = [struct.pack("<IfffBBBB", a.ped, 100, 200, 30, 0, 0, 0, 0), struct.pack("<Ii", a.ped, 150),
                        struct.pack("<IIi", a.ped, PISTOL, 40), struct.pack("<Iiiii", a.ped, 11, 4, 0, 0)]
            self.assertEqual(by_caller, {joaat(name): expected for name in RUNTIMES})
            self.assertEqual(sorted(self.watcher_lines("done")), sorted(RUNTIMES))
            self.nothing_more(a, b)

        with self.subTest("JavaScript's short names"):
            a.send_raw(server_event("gm:hello", msgpack.packb(["hey"])), channel=1)
            prefix = struct.pack("<I", MSG["msgNetEvent"])
            reply = a.wait_for(lambda p: p[:4] == prefix and decode_net_event(p)[0] == "gm:hi", 20.0)
            self.assertIsNotNone(reply, self.server.output)
            self.assertEqual(msgpack.unpackb(decode_net_event(reply)[1]), ["hey!"])
            ticks = [line for line in lines_on(self.server.output, "script:jsgm") if line.startswith("ticks")]
            self.assertEqual(ticks, ["ticks\t5"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
