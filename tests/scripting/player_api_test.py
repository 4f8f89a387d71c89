#!/usr/bin/env python3
"""The player, event and console natives from every runtime, with stock ENet
players. Run with /usr/bin/python3.

Players join through /client with a name and a GUID. A resource in each of
Lua 5.4 (untyped and typed), Lua 5.3, JavaScript and .NET reads a player's
name, GUID, identifiers, endpoint, ping and time online, and lists the
players; each sends client events to one player and to every player, which
reach the peers as msgNetEvent. A player's event reaches the handlers that
declared it, with `source` set; one no resource declared is dropped with one
warning per resource, however often it comes. DropPlayer with a reason sends
the player that reason and raises playerDropped with it. Settings: secrets
read as the default, changes show in the status documents, in getinfo and,
replicated, at a connected player; a ReadOnly setting stays. Bad input gives
zero or a warning, never a crash.
"""

import json
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest
import urllib.request

import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from game_client import GameClient, decode_net_event, joaat  # noqa: E402
from harness import Server, ServerTestCase, compile_dotnet, free_port, lines_on, wait_for, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
SECRET = "player-api-secret"
OOB = b"\xff\xff\xff\xff"
MSG_NET_EVENT = joaat("msgNetEvent")
MSG_CON_VARS = joaat("msgConVars")
MSG_SERVER_EVENT = joaat("msgServerEvent")

LUA54 = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
TYPED = LUA54 + "is_kezv2 'yes'\nuse_experimental_kyv2_oal 'yes'\n"
LUA53 = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n"
JS_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'main.js'\n"
DOTNET_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Api.net.dll'\n"

# Every runtime prints one report line per request, tab-separated.
LUA = r"""
local me = GetCurrentResourceName()
AddEventHandler('api:report', function(id)
	local ids = {}
	for i = 0, GetNumPlayerIdentifiers(id) - 1 do ids[#ids + 1] = GetPlayerIdentifier(id, i) end
	print('report', GetPlayerName(id), GetPlayerGuid(id), table.concat(ids, ','), GetPlayerIdentifierByType(id, 'ip'),
		GetPlayerEndpoint(id), GetPlayerPing(id) >= 0, GetPlayerTimeOnline(id) >= 0, DoesPlayerExist(id),
		table.concat(GetPlayers(), ','))
end)
AddEventHandler('api:send', function(target)
	TriggerClientEvent('api:from:' .. me, target, me, 7)
end)
RegisterNetEvent('api:declared', function(text)
	print('declared', text, source, math.type(source))
end)
AddEventHandler('api:undeclared', function() print('undeclared reached') end)
AddEventHandler('playerDropped', function(reason, resource, code) print('dropped', source, reason, resource, code) end)
AddEventHandler('api:bad', function()
	-- A table is no argument the untyped natives take: they raise, the typed ones pass nothing.
	pcall(GetPlayerName, {})
	print('bad', tostring(GetPlayerName('999')), tostring(GetPlayerName(nil)), tostring(GetPlayerName(true)),
		tostring(GetPlayerName(string.rep('x', 1048576))), GetPlayerPing('999'), tostring(DoesPlayerExist('abc')),
		tostring(GetPlayerEndpoint('-1')))
	DropPlayer('999', 'nobody')
	PrintStructuredTrace('{not json')
	PrintStructuredTrace('{"event": "bad input", "n": 1}')
	TriggerClientEvent('api:none', '999', 1)
	print('bad done')
end)
AddEventHandler('api:settings', function()
	print('settings', GetConvar('sv_hostname', 'none'), GetConvar('rcon_password', 'hidden'),
		GetConvar('sv_secret', 'hidden'), GetConvar('RCON_PASSWORD', 'hidden'), GetConvar('no_such', 'fallback'),
		GetConvarInt('api_number', 3), GetConvarInt('sv_hostname', 5), GetHashKey('GET_GAME_TIMER'))
end)
"""

JS = r"""
const me = GetCurrentResourceName();
AddEventHandler('api:report', (id) => {
  const ids = [];
  for (let i = 0; i < GetNumPlayerIdentifiers(id); i += 1) {
    ids.push(GetPlayerIdentifier(id, i));
  }
  console.log(['report', GetPlayerName(id), GetPlayerGuid(id), ids.join(','), GetPlayerIdentifierByType(id, 'ip'),
    GetPlayerEndpoint(id), GetPlayerPing(id) >= 0, GetPlayerTimeOnline(id) >= 0, DoesPlayerExist(id),
    GetPlayers().join(',')].join('\t'));
});
AddEventHandler('api:send', (target) => TriggerClientEvent('api:from:' + me, target, me, 7));
RegisterNetEvent('api:declared', (value) => console.log(['declared', value, source, typeof source].join('\t')));
AddEventHandler('api:undeclared', () => console.log('undeclared reached'));
AddEventHandler('api:bad', () => {
  console.log(['bad', GetPlayerName('999'), GetPlayerName(12345), GetPlayerPing('abc')].join('\t'));
});
"""

DOTNET = r"""
using System;
using System.Collections.Generic;
using Halvard.Core;

public class Api : BaseScript
{
    public Api()
    {
        string me = ResourceName;
        On("api:report", new Action<string>(id => {
            var ids = new List<string>();
            for (int i = 0; i < API.GetNumPlayerIdentifiers(id); ++i)
            {
                ids.Add(API.GetPlayerIdentifier(id, i));
            }
            Print("report", API.GetPlayerName(id), API.GetPlayerGuid(id), string.Join(",", ids),
                API.GetPlayerIdentifierByType(id, "ip"), API.GetPlayerEndpoint(id), API.GetPlayerPing(id) >= 0,
                API.GetPlayerTimeOnline(id) >= 0, API.DoesPlayerExist(id), string.Join(",", GetPlayers()));
        }));
        On("api:send", new Action<string>(target => TriggerClientEvent("api:from:" + me, target, me, 7)));
        OnNet("api:declared", new Action<string>(value => Print("declared", value, Player, Source)));
        On("api:undeclared", new Action(() => Print("undeclared reached")));
        On("api:bad", new Action(() => Print("bad", API.GetPlayerName("999") == null ? "null" : "text",
            API.GetPlayerPing("abc"))));
    }
}
"""

# The console drives the resources through this one's commands.
DRIVER = r"""
RegisterCommand('api', function(_, args)
	local what, first, second = args[1], args[2], args[3]
	if what == 'report' or what == 'send' then
		TriggerEvent('api:' .. what, first)
	elseif what == 'kick' then
		DropPlayer(first, table.concat(args, ' ', 3))
	elseif what == 'set' then
		SetConvarReplicated('api_replicated', first)
		SetConvarServerInfo('api_info', first)
		SetConvar('api_number', '41')
		SetGameType('racing ' .. first)
		SetMapName('harbour ' .. first)
		SetConvar('sv_enforceGameBuild', '2060')
		SetConvar(nil, 'x')
		print('set done', GetConvar('api_number', ''), GetConvar('sv_enforceGameBuild', ''))
	else
		TriggerEvent('api:' .. what)
	end
end, false)
print('driver ready')
"""

RUNTIMES = ("lua54res", "typedres", "lua53res", "jsres", "netres")


class PlayerApiTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-player-api-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        self.udp_port = free_port()
        self.tcp_port = free_port()
        write_tree(self.cwd, {
            "resources/[test]/lua54res/kymanifest.lua": LUA54,
            "resources/[test]/lua54res/server.lua": LUA,
            "resources/[test]/typedres/kymanifest.lua": TYPED,
            "resources/[test]/typedres/server.lua": LUA,
            "resources/[test]/lua53res/kymanifest.lua": LUA53,
            "resources/[test]/lua53res/server.lua": LUA,
            "resources/[test]/jsres/kymanifest.lua": JS_MANIFEST,
            "resources/[test]/jsres/main.js": JS,
            "resources/[test]/netres/kymanifest.lua": DOTNET_MANIFEST,
            "resources/[test]/driver/kymanifest.lua": LUA54,
            "resources/[test]/driver/server.lua": DRIVER,
            "server.cfg": 'endpoint_add_udp "127.0.0.1:%d"\nendpoint_add_tcp "127.0.0.1:%d"\nset sv_secret "%s"\n'
                          'set rcon_password "letmein"\nsv_hostname "Player API test"\n'
                          # The flood of events below is taken in whole rather than dropping the player.
                          "set rateLimiter_netEvent_rate 100000\nset rateLimiter_netEvent_burst 100000\n"
                          "ensure lua54res\nensure typedres\nensure lua53res\nensure jsres\nensure netres\n"
                          "ensure driver\n" % (self.udp_port, self.tcp_port, SECRET),
        })
        compile_dotnet(BIN_DIR, os.path.join(self.cwd, "resources", "[test]", "netres"), "Api.net.dll", DOTNET)
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("driver ready"), self.server.output)

    def join(self, guid, name):
        client = GameClient(self.tcp_port, self.udp_port, SECRET, guid, name, b"").connect()
        self.addCleanup(client.close)
        return client

    def lines(self, resource, prefix, count=1):
        """The resource's lines that start with the prefix, once there are
        `count` of them."""
        channel = "script:" + resource

        def found():
            return [line for line in lines_on(self.server.output, channel) if line.startswith(prefix)]
        wait_for(lambda: len(found()) >= count, 30)
        return found()

    def pump_until(self, clients, condition, timeout=30):
        deadline = time.monotonic() + timeout
        while not condition() and time.monotonic() < deadline:
            for client in clients:
                client.pump(10)
        return condition()

    def test_each_runtime_reads_a_player_and_sends_it_events(self):
        ann = self.join("4400101", "Ann Lee")
        bob = self.join("4400102", "Bob")
        with socket.socket(fileno=os.dup(ann.host.socket.fileno())) as own:
            port = own.getsockname()[1]
        self.server.send("api report %d" % ann.net_id)
        players = "%d,%d" % tuple(sorted((ann.net_id, bob.net_id)))
        for resource in RUNTIMES:
            with self.subTest(resource):
                fields = self.lines(resource, "report")[0].split("\t")
                self.assertEqual(fields[1:5], ["Ann Lee", "4400101", "ip:127.0.0.1", "ip:127.0.0.1"])
                self.assertEqual(fields[5], "127.0.0.1:%d" % port)
                self.assertEqual([value.lower() for value in fields[6:9]], ["true"] * 3)
                self.assertEqual(fields[9], players)

        # To one player, then to every player: one msgNetEvent per runtime.
        self.server.send("api send %d" % bob.net_id)
        self.server.send("api send -1")
        events = {ann: [], bob: []}

        def take(client):
            while True:
                packet = client.wait_for(lambda p: p[:4] == struct.pack("<I", MSG_NET_EVENT), 0)
                if packet is None:
                    return
                events[client].append(packet)
        self.pump_until([ann, bob], lambda: (take(ann), take(bob)) and len(events[bob]) >= 10 and
                        len(events[ann]) >= 5)
        for client, expected in ((bob, 2), (ann, 1)):
            names = sorted(decode_net_event(packet)[0] for packet in events[client])
            self.assertEqual(names, sorted(["api:from:" + r for r in RUNTIMES] * expected), self.server.output)
        packet = next(p for p in events[ann] if decode_net_event(p)[0] == "api:from:lua54res")
        name = b"api:from:lua54res\0"
        self.assertEqual(packet, struct.pack("<IHH", MSG_NET_EVENT, 0xFFFF, len(name)) + name
                         + msgpack.packb(["lua54res", 7]))

    def test_a_players_events_reach_only_declared_handlers_and_drop_player_tells_the_player(self):
        ann = self.join("4400201", "Ann")
        declared = b"api:declared\0"
        ann.send_raw(struct.pack("<IH", MSG_SERVER_EVENT, len(declared)) + declared + msgpack.packb(["hello"]),
                     channel=1)
        # `source` is the player as the natives take it; .NET has it as Player beside Source.
        kinds = {"lua54res": "integer", "typedres": "integer", "lua53res": "integer", "jsres": "number",
                 "netres": "net:%d" % ann.net_id}
        for resource in RUNTIMES:
            with self.subTest(resource):
                self.assertEqual(self.lines(resource, "declared")[0].split("\t")[1:],
                                 ["hello", str(ann.net_id), kinds[resource]])

        undeclared = b"api:undeclared\0"
        packet = struct.pack("<IH", MSG_SERVER_EVENT, len(undeclared)) + undeclared + msgpack.packb([])
        for _ in range(10):
            ann.send_raw(packet, channel=1, copies=1000)
            ann.pump(10)
        # A declared event after them shows that the flood has been taken in.
        ann.send_raw(struct.pack("<IH", MSG_SERVER_EVENT, len(declared)) + declared + msgpack.packb(["after"]),
                     channel=1)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not all(
                any(l.startswith("declared\tafter") for l in lines_on(self.server.output, "script:" + r))
                for r in RUNTIMES):
            ann.pump(20)
            ann.send_raw(struct.pack("<IH", MSG_SERVER_EVENT, len(declared)) + declared
                         + msgpack.packb(["after"]), channel=1)
        output = self.server.output
        self.assertNotIn("undeclared reached", output)
        for resource in RUNTIMES:
            with self.subTest(resource):
                warning = ('Resource %s dropped the event "api:undeclared" that player %d sent'
                           % (resource, ann.net_id))
                self.assertEqual(output.count(warning), 1, output)

        announced = []

        def out_of_band(address, data):
            if bytes(data[:4]) != OOB:
                return False
            announced.append(bytes(data))
            return True
        ann.host.intercept = out_of_band
        self.server.send("api kick %d Cheating: speed hack" % ann.net_id)
        self.assertTrue(self.pump_until([ann], lambda: announced), self.server.output)
        self.assertEqual(announced[0], OOB + b"error Cheating: speed hack")
        for resource in ("lua54res", "typedres", "lua53res"):
            with self.subTest(resource):
                self.assertEqual(self.lines(resource, "dropped"),
                                 ["dropped\t%d\tCheating: speed hack\tdriver\t1" % ann.net_id])

    def test_settings_secrets_server_info_and_replicated_changes(self):
        ann = self.join("4400301", "Ann")
        self.server.send("api settings")
        fields = self.lines("lua54res", "settings")[0].split("\t")
        self.assertEqual(fields[1:], ["Player API test", "hidden", "hidden", "hidden", "fallback", "3", "5",
                                      str(-1528166767)])
        self.server.send("api set v1")
        self.assertEqual(self.lines("driver", "set done")[0].split("\t")[1:], ["41", "1604"])
        self.assertIn("'sv_enforceGameBuild' is read only", self.server.output)

        def con_vars():
            packet = ann.wait_for(lambda p: p[:4] == struct.pack("<I", MSG_CON_VARS), 0)
            return packet and msgpack.unpackb(packet[4:]).get("api_replicated")
        replicated = []
        self.assertTrue(self.pump_until([ann], lambda: replicated.append(con_vars()) or "v1" in replicated),
                        self.server.output)

        def documents():
            with urllib.request.urlopen("http://127.0.0.1:%d/info.json" % self.tcp_port, timeout=10) as answer:
                info = json.load(answer)
            with urllib.request.urlopen("http://127.0.0.1:%d/dynamic.json" % self.tcp_port, timeout=10) as answer:
                dynamic = json.load(answer)
            return info, dynamic
        # /info.json is built at most once a second.
        self.assertTrue(wait_for(lambda: documents()[0]["vars"].get("api_info") == "v1", 20))
        info, dynamic = documents()
        self.assertEqual((info["vars"]["gametype"], info["vars"]["mapname"]), ("racing v1", "harbour v1"))
        self.assertEqual((dynamic["gametype"], dynamic["mapname"]), ("racing v1", "harbour v1"))
        self.assertNotIn("rcon_password", info["vars"])
        query = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(query.close)
        query.settimeout(10)
        query.sendto(OOB + b"getinfo abc", ("127.0.0.1", self.udp_port))
        reply = query.recv(65536)
        self.assertIn(b"\\gametype\\racing v1\\mapname\\harbour v1\\", reply)

    def test_bad_input_gives_zero_or_one_warning_and_the_server_runs_on(self):
        for _ in range(3):
            self.server.send("api bad")
        self.assertEqual(self.lines("lua54res", "bad\t", 3)[0].split("\t")[1:],
                         ["nil", "nil", "nil", "nil", "0", "false", "nil"])
        self.lines("lua54res", "bad done", 3)
        self.assertEqual(self.lines("jsres", "bad", 3)[0].split("\t")[1:], ["", "", "0"])
        self.assertEqual(self.lines("netres", "bad", 3)[0].split("\t")[1:], ["null", "0"])
        output = self.server.output
        for resource in ("lua54res", "jsres", "netres"):
            with self.subTest(resource):
                warnings = [line for line in output.splitlines()
                            if "GET_PLAYER_NAME was given a player that is neither connected nor connecting" in line
                            and resource in line]
                self.assertEqual(len(warnings), 1, output)
        self.assertEqual(output.count("DROP_PLAYER was given a player"), 3, output)
        self.assertEqual(output.count("PRINT_STRUCTURED_TRACE was given text that is not JSON"), 9, output)
        traces = [line for line in output.splitlines() if line.endswith('] {"event":"bad input","n":1}')]
        self.assertEqual(len(traces), 9, output)
        self.assertTrue(traces[0].startswith("[script:"), traces)
        self.server.signal(signal.SIGINT)
        code, _ = self.server.finish()
        self.assertEqual(code, 1, self.server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
