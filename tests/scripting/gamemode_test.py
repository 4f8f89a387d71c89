#!/usr/bin/env python3
"""A gamemode as an author writes it from docs/scripting.md, in each of Lua
5.4, Lua 5.3, JavaScript and .NET, driven by stock ENet players. Run with
/usr/bin/python3.

Each runtime's gamemode greets a connecting player by name and reads its
identifiers and endpoint while it connects, refuses a banned identifier
before the player joins, keeps scores that players send, kicks, sends a
latent event and offers an export; a web page of its own depends on a core
resource. What the tests hold it to:

- `source` is the player as every player native takes it, from
  playerConnecting (a temporary id above 0xFFFF, one for each of two players
  connecting at once) through playerJoining (the temporary id comes as the
  old id) and the player's own events to playerDropped.
- Nothing a player sent reaches a handler after its playerDropped, however
  many events its quit came behind.
- A kicked player's playerDropped has run in every resource by the time
  DropPlayer returns.
- A player's event arguments that are malformed, or that a runtime would
  fail on, reach no handler and give one warning per resource, event and
  player, however many come.
- `restart` of a dependency brings back what depends on it.
- A client written from docs/protocol.md's message hashes reaches a
  declared event; a native the server lacks is warned of by name.
"""

import http.client
import json
import os
import re
import struct
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse
import urllib.request

import enet
import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from game_client import GameClient, decode_net_event, ticket  # noqa: E402
from harness import Server, ServerTestCase, compile_dotnet, free_port, lines_on, wait_for, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
SECRET = "gamemode-secret"
OOB = b"\xff\xff\xff\xff"


def message_hash(name):
    """docs/protocol.md, "Message names": the one-at-a-time hash of the name
    as written, over its bytes, in 32-bit arithmetic."""
    h = 0
    for byte in name.encode():
        h = (h + byte) % 2**32
        h = (h + (h << 10)) % 2**32
        h ^= h >> 6
    h = (h + (h << 3)) % 2**32
    h ^= h >> 11
    return (h + (h << 15)) % 2**32


def server_event(name, payload):
    """A msgServerEvent as docs/protocol.md lays it out."""
    text = name.encode() + b"\0"
    return struct.pack("<IH", message_hash("msgServerEvent"), len(text)) + text + payload


LUA54 = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
LUA53 = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n"

# The Lua gamemode, the same for 5.4 and 5.3. Each line it prints is
# tab-separated; `describe` shows a player as the natives read it.
LUA = r"""
local me = GetCurrentResourceName()
local banned = GetConvar(me .. '_banned', 'none')
local scores = {}
local pending = {}
local droppedSeen = {}

local function describe(player)
	return table.concat({ tostring(player), math.type(player) or type(player), tostring(GetPlayerName(player)),
		table.concat(GetPlayerIdentifiers(player), ','), tostring(GetPlayerEndpoint(player)),
		tostring(GetPlayerGuid(player)), tostring(#GetPlayerTokens(player)) }, '\t')
end

AddEventHandler('playerConnecting', function(name, setKickReason, deferrals)
	local player = source
	print('connecting\t' .. describe(player))
	if name == 'Unwelcome' and me == 'gm_lua54' then
		DropPlayer(player, 'Not today')
		return
	end
	deferrals.defer()
	for _, identifier in ipairs(GetPlayerIdentifiers(player)) do
		if identifier == banned then
			deferrals.done('Banned by ' .. me)
			return
		end
	end
	if GetConvar('gm_hold', 'no') == 'yes' then
		pending[#pending + 1] = deferrals
	else
		deferrals.done()
	end
end)

AddEventHandler('gm:release', function()
	local held = pending
	pending = {}
	for _, deferrals in ipairs(held) do
		deferrals.done()
	end
	print('released', #held)
end)

AddEventHandler('playerJoining', function(oldId)
	print('joining', source, oldId, GetPlayerName(source))
end)

RegisterNetEvent(me .. ':score', function(points)
	scores[source] = (scores[source] or 0) + points
	print('score', source, GetPlayerName(source), scores[source])
	TriggerClientEvent('gm:scored', source, me, scores[source])
end)

RegisterNetEvent(me .. ':kick', function()
	local player = source
	DropPlayer(player, 'Kicked by ' .. me)
	print('kicked', player, tostring(droppedSeen[player] == true))
end)

RegisterNetEvent(me .. ':latent', function()
	TriggerLatentClientEvent('gm:big', source, 0, me, string.rep('x', 3000))
end)

-- A client event whose name is `length` bytes long, or the error that says why not.
RegisterNetEvent(me .. ':named', function(length, latent)
	local player = source
	local name = string.rep('n', length)
	local ok, problem = pcall(function()
		if latent then
			TriggerLatentClientEvent(name, player, 1000000, me)
		else
			TriggerClientEvent(name, player, me)
		end
	end)
	print('named', length, tostring(latent), ok and 'sent' or tostring(problem))
end)

AddEventHandler('playerDropped', function(reason)
	droppedSeen[source] = true
	print('dropped', source, GetPlayerName(source), reason)
end)

AddEventHandler('gm:missing', function()
	Ostra.InvokeNative(GetHashKey('DOES_PLAYER_OWN_SKU_EXT'), 1, 2)
end)

exports('score', function(player) return scores[math.tointeger(player)] or 0 end)
print('gamemode ready')
"""

JS_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'main.js'\n"
JS = r"""
const me = GetCurrentResourceName();
const banned = GetConvar(me + '_banned', 'none');
const scores = new Map();
const droppedSeen = new Set();
let pending = [];

const describe = (player) => [player, typeof player, GetPlayerName(player), GetPlayerIdentifiers(player).join(','),
  GetPlayerEndpoint(player), GetPlayerGuid(player), GetPlayerTokens(player).length].join('\t');

AddEventHandler('playerConnecting', (name, setKickReason, deferrals) => {
  const player = source;
  console.log('connecting\t' + describe(player));
  deferrals.defer();
  if (GetPlayerIdentifiers(player).includes(banned)) {
    deferrals.done('Banned by ' + me);
  } else if (GetConvar('gm_hold', 'no') === 'yes') {
    pending.push(deferrals);
  } else {
    deferrals.done();
  }
});
AddEventHandler('gm:release', () => {
  const held = pending;
  pending = [];
  held.forEach((deferrals) => deferrals.done());
  console.log('released\t' + held.length);
});
AddEventHandler('playerJoining', (oldId) => console.log(['joining', source, oldId, GetPlayerName(source)].join('\t')));
RegisterNetEvent(me + ':score', (points) => {
  scores.set(source, (scores.get(source) || 0) + points);
  console.log(['score', source, GetPlayerName(source), scores.get(source)].join('\t'));
  TriggerClientEvent('gm:scored', source, me, scores.get(source));
});
RegisterNetEvent(me + ':kick', () => {
  const player = source;
  DropPlayer(player, 'Kicked by ' + me);
  console.log(['kicked', player, droppedSeen.has(player)].join('\t'));
});
RegisterNetEvent(me + ':latent', () => TriggerLatentClientEvent('gm:big', source, 0, me, 'x'.repeat(3000)));
RegisterNetEvent(me + ':named', (length, latent) => {
  const player = source;
  const name = 'n'.repeat(length);
  let outcome = 'sent';
  try {
    if (latent) {
      TriggerLatentClientEvent(name, player, 1000000, me);
    } else {
      TriggerClientEvent(name, player, me);
    }
  } catch (error) {
    outcome = error.message;
  }
  console.log(['named', length, latent, outcome].join('\t'));
});
AddEventHandler('playerDropped', (reason) => {
  droppedSeen.add(source);
  console.log(['dropped', source, GetPlayerName(source), reason].join('\t'));
});
AddEventHandler('gm:missing', () => DoesPlayerOwnSkuExt(1, 2));
exports('score', (player) => scores.get(Number(player)) || 0);
console.log('gamemode ready');
"""

DOTNET_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Gamemode.net.dll'\n"
DOTNET = r"""
using System;
using System.Collections.Generic;
using Halvard.Core;

public class Gamemode : BaseScript
{
    readonly Dictionary<string, int> scores = new Dictionary<string, int>();
    readonly HashSet<string> droppedSeen = new HashSet<string>();
    List<IDictionary<object, object>> pending = new List<IDictionary<object, object>>();

    static string Describe(string player, string source)
    {
        return string.Join("\t", player, source, API.GetPlayerName(player),
            string.Join(",", GetPlayerIdentifiers(player)), API.GetPlayerEndpoint(player), API.GetPlayerGuid(player),
            GetPlayerTokens(player).Length.ToString());
    }

    static void Call(IDictionary<object, object> deferrals, string name, params object[] args)
    {
        ((Callback)deferrals[name])(args);
    }

    public Gamemode()
    {
        string me = ResourceName;
        string banned = API.GetConvar(me + "_banned", "none");
        On("playerConnecting", new Action<string, Callback, IDictionary<object, object>>((name, kick, deferrals) => {
            string player = Player;
            Print("connecting\t" + Describe(player, Source));
            Call(deferrals, "defer");
            if (Array.IndexOf(GetPlayerIdentifiers(player), banned) >= 0)
            {
                Call(deferrals, "done", "Banned by " + me);
            }
            else if (API.GetConvar("gm_hold", "no") == "yes")
            {
                pending.Add(deferrals);
            }
            else
            {
                Call(deferrals, "done");
            }
        }));
        // The deferrals are let go a moment later, after an awaited Delay.
        On("gm:release", new Action(async () => {
            var held = pending;
            pending = new List<IDictionary<object, object>>();
            await Delay(50);
            foreach (var deferrals in held)
            {
                Call(deferrals, "done");
            }
            Print("released", held.Count);
        }));
        On("playerJoining", new Action<string>(oldId => Print("joining", Player, oldId, API.GetPlayerName(Player))));
        OnNet(me + ":score", new Action<int>(points => {
            int score;
            scores.TryGetValue(Player, out score);
            scores[Player] = score + points;
            Print("score", Player, API.GetPlayerName(Player), scores[Player]);
            TriggerClientEvent("gm:scored", Player, me, scores[Player]);
        }));
        OnNet(me + ":kick", new Action(() => {
            string player = Player;
            API.DropPlayer(player, "Kicked by " + me);
            Print("kicked", player, droppedSeen.Contains(player) ? "true" : "false");
        }));
        OnNet(me + ":latent", new Action(() => TriggerLatentClientEvent("gm:big", Player, 0, me, new string('x', 3000))));
        OnNet(me + ":named", new Action<int, bool>((length, latent) => {
            string player = Player;
            string name = new string('n', length);
            string outcome = "sent";
            try
            {
                if (latent)
                {
                    TriggerLatentClientEvent(name, player, 1000000, me);
                }
                else
                {
                    TriggerClientEvent(name, player, me);
                }
            }
            catch (Exception error)
            {
                outcome = error.Message;
            }
            Print("named", length, latent ? "true" : "false", outcome);
        }));
        On("playerDropped", new Action<string>(reason => {
            droppedSeen.Add(Player);
            Print("dropped", Player, API.GetPlayerName(Player), reason);
        }));
        On("gm:missing", new Action(() => API.DoesPlayerOwnSkuExt("1", 2)));
        Exports.Add("score", new Func<object, int>(player => {
            int score;
            return scores.TryGetValue(Convert.ToString(player), out score) ? score : 0;
        }));
        Print("gamemode ready");
    }
}
"""

DRIVER = r"""
RegisterCommand('gm', function(_, args)
	if args[1] == 'scores' then
		for _, name in ipairs({ 'gm_lua54', 'gm_lua53', 'gm_js', 'gm_net' }) do
			print('exported', name, exports[name]:score(math.tointeger(tonumber(args[2]))))
		end
	else
		TriggerEvent('gm:' .. args[1])
	end
end, false)
print('driver ready')
"""

CORE = "exports('greeting', function() return 'hello' end)\n"
WEB = "SetHttpHandler(function(request, response) response.send('web ok: ' .. exports.core:greeting()) end)\n"

GAMEMODES = ("gm_lua54", "gm_lua53", "gm_js", "gm_net")
# Each gamemode bans the address identifier of one loopback address.
BANNED = {"gm_lua54": "127.0.0.2", "gm_lua53": "127.0.0.3", "gm_js": "127.0.0.4", "gm_net": "127.0.0.5"}
# How each runtime shows what `source` is: its type, or .NET's Source beside Player.
KINDS = {"gm_lua54": "integer", "gm_lua53": "integer", "gm_js": "number"}


class GamemodeTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-gamemode-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        self.udp_port = free_port()
        self.tcp_port = free_port()
        tree = {
            "resources/[gm]/gm_lua54/kymanifest.lua": LUA54,
            "resources/[gm]/gm_lua54/server.lua": LUA,
            "resources/[gm]/gm_lua53/kymanifest.lua": LUA53,
            "resources/[gm]/gm_lua53/server.lua": LUA,
            "resources/[gm]/gm_js/kymanifest.lua": JS_MANIFEST,
            "resources/[gm]/gm_js/main.js": JS,
            "resources/[gm]/gm_net/kymanifest.lua": DOTNET_MANIFEST,
            "resources/[gm]/driver/kymanifest.lua": LUA54,
            "resources/[gm]/driver/server.lua": DRIVER,
            "resources/[gm]/core/kymanifest.lua": LUA54,
            "resources/[gm]/core/server.lua": CORE,
            "resources/[gm]/web/kymanifest.lua": LUA54 + "dependency 'core'\n",
            "resources/[gm]/web/server.lua": WEB,
        }
        config = ['endpoint_add_udp "127.0.0.1:%d"' % self.udp_port, 'endpoint_add_tcp "127.0.0.1:%d"' % self.tcp_port,
                  'set sv_secret "%s"' % SECRET, "set rateLimiter_netEvent_rate 100000",
                  "set rateLimiter_netEvent_burst 100000"]
        config += ['set %s_banned "ip:%s"' % (name, address) for name, address in BANNED.items()]
        config += ["ensure " + name for name in GAMEMODES + ("driver", "web")]
        tree["server.cfg"] = "\n".join(config) + "\n"
        write_tree(self.cwd, tree)
        compile_dotnet(BIN_DIR, os.path.join(self.cwd, "resources", "[gm]", "gm_net"), "Gamemode.net.dll", DOTNET)
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("driver ready"), self.server.output)
        for name in GAMEMODES:
            self.lines(name, "gamemode ready")

    def lines(self, resource, prefix, count=1, timeout=30, pumping=()):
        """The resource's lines that start with the prefix, split at tabs, once
        there are `count` of them; the clients pumping send what they still
        hold meanwhile."""
        def found():
            return [line.split("\t") for line in lines_on(self.server.output, "script:" + resource)
                    if line.startswith(prefix)]
        self.assertTrue(self.pump_until(pumping, lambda: len(found()) >= count, timeout), self.server.output)
        return found()

    def admit(self, guid, name, address="127.0.0.1"):
        """The documents of an initConnect from that loopback address."""
        fields = {"method": "initConnect", "guid": guid, "name": name, "ticket": ticket(SECRET, guid, name)}
        connection = http.client.HTTPConnection("127.0.0.1", self.tcp_port, timeout=30, source_address=(address, 0))
        try:
            connection.request("POST", "/client", urllib.parse.urlencode(fields),
                               {"Content-Type": "application/x-www-form-urlencoded"})
            answer = connection.getresponse().read().decode()
        finally:
            connection.close()
        return [json.loads(line) for line in answer.split("\r\n") if line]

    def join(self, guid, name, token=None):
        client = GameClient(self.tcp_port, self.udp_port, SECRET, guid, name, b"").connect(token=token)
        self.addCleanup(client.close)
        return client

    def pump_until(self, clients, condition, timeout=30):
        deadline = time.monotonic() + timeout
        while not condition() and time.monotonic() < deadline:
            for client in clients:
                client.pump(10)
            if not clients:
                time.sleep(0.02)
        return condition()

    def test_one_id_names_a_player_from_connecting_to_dropped_in_every_runtime(self):
        # Two players connect at once: the gamemodes hold both until released.
        self.server.send("set gm_hold yes")
        # The release of nobody shows the setting has been read.
        self.server.send("gm release")
        for name in GAMEMODES:
            self.lines(name, "released")
        admitted = {}
        threads = [threading.Thread(target=lambda g=guid, n=name: admitted.__setitem__(n, self.admit(g, n)))
                   for guid, name in (("5500101", "Ann"), ("5500102", "Bob"))]
        for thread in threads:
            thread.start()
        connecting = {}
        for resource in GAMEMODES:
            with self.subTest(resource):
                rows = self.lines(resource, "connecting", 2)
                self.assertEqual(sorted(row[3] for row in rows), ["Ann", "Bob"])
                for row in rows:
                    temporary, kind, name, identifiers, endpoint, guid, tokens = row[1:]
                    self.assertGreaterEqual(int(temporary), 0x10000, row)
                    self.assertEqual(kind, KINDS.get(resource, "internal-net:" + temporary), row)
                    self.assertEqual(identifiers, "ip:127.0.0.1")
                    self.assertRegex(endpoint, r"^127\.0\.0\.1:\d+$")
                    self.assertEqual(guid, {"Ann": "5500101", "Bob": "5500102"}[name])
                    self.assertEqual(tokens, "0")
                    connecting.setdefault(name, set()).add(temporary)
        # Both connect at once under ids of their own, the same in every runtime.
        self.assertEqual((len(connecting["Ann"]), len(connecting["Bob"])), (1, 1), connecting)
        self.assertNotEqual(connecting["Ann"], connecting["Bob"])
        self.assertEqual(admitted, {}, "held until released")

        self.server.send("gm release")
        for thread in threads:
            thread.join(30)
        ann = self.join("5500101", "Ann", admitted["Ann"][-1]["token"])
        bob = self.join("5500102", "Bob", admitted["Bob"][-1]["token"])
        for resource in GAMEMODES:
            with self.subTest(resource):
                joined = {row[3]: row[1:3] for row in self.lines(resource, "joining", 2)}
                self.assertEqual(joined, {"Ann": [str(ann.net_id), next(iter(connecting["Ann"]))],
                                          "Bob": [str(bob.net_id), next(iter(connecting["Bob"]))]})

        # A client framing messages by docs/protocol.md reaches every declared event.
        self.assertEqual(message_hash("msgNetEvent"), 0x7337FD7A)
        for resource in GAMEMODES:
            ann.send_raw(server_event(resource + ":score", msgpack.packb([3])), channel=1)
        for resource in GAMEMODES:
            with self.subTest(resource):
                self.assertEqual(self.lines(resource, "score")[0][1:], [str(ann.net_id), "Ann", "3"])
        # Each answers the player it names by `source`.
        scored = []
        self.assertTrue(self.pump_until([ann], lambda: scored.extend(
            decode_net_event(p) for p in ann.take_all("msgNetEvent", 0)) or len(scored) >= 4), self.server.output)
        self.assertEqual(sorted(scored), sorted(("gm:scored", msgpack.packb([name, 3])) for name in GAMEMODES))
        self.server.send("gm scores %d" % ann.net_id)
        exported = {row[1]: row[2] for row in self.lines("driver", "exported", 4)}
        self.assertEqual(exported, {name: "3" for name in GAMEMODES}, self.server.output)

        # Latent client events from every runtime reach the player whole.
        for resource in GAMEMODES:
            ann.send_raw(server_event(resource + ":latent", msgpack.packb([])), channel=1)
        latent = [ann.latent_event() for _ in GAMEMODES]
        self.assertEqual(sorted(msgpack.unpackb(payload)[0] for _, payload in latent), sorted(GAMEMODES))
        self.assertEqual({(name, msgpack.unpackb(payload)[1]) for name, payload in latent}, {("gm:big", "x" * 3000)})

        # Bob's quit comes behind a flood of his scores: none reaches a
        # handler after his playerDropped, which knows his name.
        for resource in GAMEMODES:
            for _ in range(150):
                bob.peer.send(1, enet.Packet(server_event(resource + ":score", msgpack.packb([1])),
                                             enet.PACKET_FLAG_RELIABLE))
        bob.send("msgIQuit", b"gone home\0")
        for resource in GAMEMODES:
            with self.subTest(resource):
                self.assertEqual(self.lines(resource, "dropped", pumping=[bob])[0][1:],
                                 [str(bob.net_id), "Bob", "gone home"])
        # Ann's events after it come behind whatever of Bob's still waited.
        for resource in GAMEMODES:
            ann.send_raw(server_event(resource + ":score", msgpack.packb([3])), channel=1)
        for resource in GAMEMODES:
            with self.subTest(resource):
                self.lines(resource, "score\t%d\tAnn\t6" % ann.net_id, pumping=[ann])
                rows = [line.split("\t") for line in lines_on(self.server.output, "script:" + resource)]
                dropped = next(i for i, row in enumerate(rows) if row[0] == "dropped")
                self.assertEqual([row for row in rows[dropped:] if row[0] == "score" and row[1] == str(bob.net_id)],
                                 [])

    def test_a_banned_identifier_is_refused_while_connecting(self):
        for attempt, (resource, address) in enumerate(BANNED.items()):
            with self.subTest(resource):
                self.assertEqual(self.admit("55002" + address[-1], "Banned " + address, address),
                                 [{"error": "Banned by " + resource}])
                # Every gamemode read the player; the console may show it after the answer.
                for name in GAMEMODES:
                    rows = [row for row in self.lines(name, "connecting", attempt + 1)
                            if row[3] == "Banned " + address]
                    self.assertEqual([row[4] for row in rows], ["ip:" + address])
        # Dropping a connecting player refuses it with the reason.
        self.assertEqual(self.admit("5500298", "Unwelcome"), [{"error": "Not today"}])
        # A player not banned gets in; none of the banned ones did.
        self.join("5500299", "Welcome")
        for resource in GAMEMODES:
            self.assertEqual([row[3] for row in self.lines(resource, "joining")], ["Welcome"])

    def test_each_runtime_kicks_a_player_who_learns_why(self):
        players = {}
        for index, resource in enumerate(GAMEMODES):
            players[resource] = self.join("55003%02d" % index, "Player %d" % index)
        for resource, client in players.items():
            announced = []

            def out_of_band(address, data, announced=announced):
                if bytes(data[:4]) != OOB:
                    return False
                announced.append(bytes(data[4:]))
                return True
            client.host.intercept = out_of_band
            client.send_raw(server_event(resource + ":kick", msgpack.packb([])), channel=1)
            with self.subTest(resource):
                self.assertTrue(self.pump_until([client], lambda: announced), self.server.output)
                self.assertEqual(announced[0], b"error Kicked by " + resource.encode())
                for name in GAMEMODES:
                    dropped = [row for row in self.lines(name, "dropped", GAMEMODES.index(resource) + 1)
                               if row[1] == str(client.net_id)]
                    self.assertEqual(dropped, [["dropped", str(client.net_id), client.name, "Kicked by " + resource]])
                # Every resource's playerDropped ran before DropPlayer returned.
                kicked = [row for row in self.lines(resource, "kicked") if row[1] == str(client.net_id)]
                self.assertEqual(kicked, [["kicked", str(client.net_id), "true"]])

    def test_a_flood_of_malformed_arguments_gives_one_warning_per_resource(self):
        ann = self.join("5500401", "Ann")
        for malformed in (b"\x92\x01", b"\xc1", b"\x91" * 40 + b"\x01"):
            for resource in GAMEMODES:
                ann.send_raw(server_event(resource + ":score", malformed), channel=1, copies=300)
        for resource in GAMEMODES:
            ann.send_raw(server_event(resource + ":score", msgpack.packb([2])), channel=1)
        for resource in GAMEMODES:
            with self.subTest(resource):
                self.assertEqual(self.lines(resource, "score", pumping=[ann])[0][1:], [str(ann.net_id), "Ann", "2"])
        output = self.server.output
        for resource in GAMEMODES:
            with self.subTest(resource):
                warning = ('Resource %s dropped the event "%s:score" that player %d sent: its arguments are not '
                           'well-formed msgpack' % (resource, resource, ann.net_id))
                self.assertEqual(output.count(warning), 1, output)
        self.assertNotIn("SCRIPT ERROR", output)
        self.assertNotIn("Could not read the arguments", output)

    def test_arguments_a_runtime_would_fail_on_are_dropped_before_any_runtime_sees_them(self):
        nan = b"\xcb\x7f\xf8\x00\x00\x00\x00\x00\x00"
        not_an_array = "are not an array of arguments"
        hostile = [
            (not_an_array, b""),
            (not_an_array, msgpack.packb({"points": 1})),
            (not_an_array, msgpack.packb(3)),
            # A vector3 of four bytes, and a map whose key is NaN.
            ("hold a vector whose length is not its type's", b"\x91\xd6\x15\x00\x00\x80\x3f"),
            ("hold a map with a NaN key", b"\x91\x81" + nan + b"\x01"),
            # A reference naming a function of the server's own scripts.
            ("hold a function reference, which no player is given",
             msgpack.packb([msgpack.ExtType(10, b"gm_lua54:0:1")])),
        ]
        # A player for each: the warning is once per resource, event and player.
        for number, (reason, payload) in enumerate(hostile):
            player = self.join("55005%02d" % number, "Hostile %d" % number)
            for resource in GAMEMODES:
                player.send_raw(server_event(resource + ":score", payload), channel=1, copies=50)
            for resource in GAMEMODES:
                player.send_raw(server_event(resource + ":score", msgpack.packb([2])), channel=1)
            for resource in GAMEMODES:
                with self.subTest(resource=resource, payload=payload):
                    rows = [row for row in self.lines(resource, "score", count=number + 1, pumping=[player])
                            if row[1] == str(player.net_id)]
                    # The handler saw the one good event, and nothing before it.
                    self.assertEqual([row[1:] for row in rows], [[str(player.net_id), player.name, "2"]])
                    warning = ('Resource %s dropped the event "%s:score" that player %d sent: its arguments %s '
                               "(this warning is shown once per event and player)."
                               % (resource, resource, player.net_id, reason))
                    self.assertEqual(self.server.output.count(warning), 1, self.server.output)
        output = self.server.output
        for failure in ("SCRIPT ERROR", "table index is NaN", "expected <12>", "Exception", "Could not read"):
            self.assertNotIn(failure, output)

    def test_a_client_event_name_too_long_for_its_length_field_is_a_script_error(self):
        # The name goes out with its terminating zero under a 16-bit length.
        longest = 65534
        ann = self.join("5500601", "Ann")
        asks = [(longest, False), (longest + 1, False), (longest + 2, False), (longest + 1, True), (longest, True)]
        for resource in GAMEMODES:
            for length, latent in asks:
                ann.send_raw(server_event(resource + ":named", msgpack.packb([length, latent])), channel=1)
        refusal = "the event name is %d bytes long; a client event's name holds at most 65534 bytes"
        for resource in GAMEMODES:
            with self.subTest(resource):
                rows = self.lines(resource, "named", count=len(asks), pumping=[ann])
                outcomes = {(int(row[1]), row[2] == "true"): row[3] for row in rows}
                self.assertEqual(outcomes[(longest, False)], "sent")
                self.assertEqual(outcomes[(longest, True)], "sent")
                for length, latent in ((longest + 1, False), (longest + 2, False), (longest + 1, True)):
                    self.assertIn(refusal % length, outcomes[(length, latent)])
        # Only the names that fit went out, whole.
        events = []
        self.assertTrue(self.pump_until([ann], lambda: events.extend(
            decode_net_event(p) for p in ann.take_all("msgNetEvent", 0)) or len(events) >= 4), self.server.output)
        latent = [ann.latent_event() for _ in GAMEMODES]
        for received in (events, latent):
            self.assertEqual(sorted((name, msgpack.unpackb(payload)) for name, payload in received),
                             sorted(("n" * longest, [resource]) for resource in GAMEMODES))
        self.assertEqual(ann.take_all("msgNetEvent"), [])

    def test_restarting_a_dependency_brings_back_the_page_that_depends_on_it(self):
        def page():
            with urllib.request.urlopen("http://127.0.0.1:%d/web/" % self.tcp_port, timeout=10) as answer:
                return answer.status, answer.read().decode()
        self.assertTrue(self.server.wait_for_output("Started resource web"), self.server.output)
        self.assertEqual(page(), (200, "web ok: hello"))
        before = len(self.server.output)
        self.server.send("restart core")
        self.assertTrue(wait_for(lambda: "Started resource web" in self.server.output[before:]), self.server.output)
        output = self.server.output[before:]
        self.assertIn("Stopping resource web: it depends on core.", output)
        self.assertLess(output.index("Started resource core"), output.index("Started resource web"))
        self.assertEqual(page(), (200, "web ok: hello"))

    def test_a_missing_native_is_named(self):
        self.server.send("gm missing")
        self.assertTrue(wait_for(lambda: self.server.output.count(
            "NON-EXISTENT NATIVE DoesPlayerOwnSkuExt (") >= 4, 20), self.server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
