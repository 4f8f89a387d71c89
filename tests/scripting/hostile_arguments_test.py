#!/usr/bin/env python3
"""Every native of the natives catalogue, from every runtime, with every bad
kind of argument: the server stays up. Run with /usr/bin/python3.

A resource in each of Lua 5.4 (untyped and typed), Lua 5.3, JavaScript (by
name and by hash) and .NET (by hash) calls each native once per argument and
bad value: the argument takes the bad value (nil, -1, -2^31, 2^32, 2^53, 1.5,
NaN, infinity, "", "4", "abc", a text of 1 MiB, a table or object, a function, a
vector) and the others a sound one of their kind. Each call must be a script
error the runtime raises, or give a value of the native's result kind (nil
for text, as for a player no one is). The resources sweep once with no
player connected and once with two players, each with its ped, whose net id
and ped are then the sound player and integer values. The natives that drop
or ban a player are given a player no one is instead, so that the run keeps
its players.

Text given where a native takes a whole number is checked on its own, in
each runtime and form, with a player and its ped: the ped's handle and the
player's net id in decimal text name them, and any other text ("4" for an
index, "abc") is a script error naming the native and the argument; a typed
Lua wrapper raises its fixed error and the server prints the reason.
"""

import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "code", "natives",
                                "generators"))
from catalogue import read  # noqa: E402
from listings import LETTERS, lua_table  # noqa: E402
from game_client import Clones, GameClient, player_position_body  # noqa: E402
from harness import ANSI_ESCAPE, Server, ServerTestCase, compile_dotnet, free_port, lines_on, wait_for_tcp_port, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
SECRET = "hostile-arguments-secret"
PLAYER = 11

NATIVES = read()
# Both would end the run's players (so hostile_sweep.lua passes them none).
KEEPS_PLAYERS = {"DROP_PLAYER", "TEMP_BAN_PLAYER"}
BAD_VALUES = 15

# The calls of the text check, in order: a label, the native, the arguments
# and what the call gives: a value ("true", a number), None for any value,
# ("same", label) for the value of an earlier call, or ("error", text). In the arguments "$ped", "$car" and "$player"
# are a player's ped, a server-made car and the player's net id as text (as
# a command or GetPlayers() gives them), "#ped" and "#car" the handles as
# numbers, "#v" a routing bucket the test picks; any other is that text.
ENTITY_TEXT = "argument at index 0 must be an entity's handle, as a number or in decimal text, not text"
INTEGER_TEXT = "argument at index %d must be an integer, not text"
TEXT_CASES = [
    ("exists", "DOES_ENTITY_EXIST", ["$ped"], "true"),
    ("exists_4", "DOES_ENTITY_EXIST", ["4"], "false"),
    ("exists_abc", "DOES_ENTITY_EXIST", ["abc"], ("error", "DOES_ENTITY_EXIST: " + ENTITY_TEXT)),
    ("index_4", "GET_RESOURCE_BY_FIND_INDEX", ["4"], ("error", "GET_RESOURCE_BY_FIND_INDEX: " + INTEGER_TEXT % 0)),
    ("index_abc", "GET_RESOURCE_BY_FIND_INDEX", ["abc"], ("error", "GET_RESOURCE_BY_FIND_INDEX: " + INTEGER_TEXT % 0)),
    ("bucket_set", "SET_ENTITY_ROUTING_BUCKET", ["$car", "#v"], None),
    ("bucket", "GET_ENTITY_ROUTING_BUCKET", ["#car"], "#v"),
    ("bucket_4", "SET_ENTITY_ROUTING_BUCKET", ["#car", "4"], ("error", "SET_ENTITY_ROUTING_BUCKET: " + INTEGER_TEXT % 1)),
    ("bucket_abc", "SET_ENTITY_ROUTING_BUCKET", ["#car", "abc"],
     ("error", "SET_ENTITY_ROUTING_BUCKET: " + INTEGER_TEXT % 1)),
    ("bucket_kept", "GET_ENTITY_ROUTING_BUCKET", ["#car"], "#v"),
    ("type_car_text", "GET_ENTITY_TYPE", ["$car"], "2"),
    ("coords", "GET_ENTITY_COORDS", ["#ped"], None),
    ("coords_text", "GET_ENTITY_COORDS", ["$ped"], ("same", "coords")),
    ("armour_player", "SET_PED_ARMOUR", ["$player", "#v"], None),
    ("armour_4", "SET_PED_ARMOUR", ["#ped", "4"], ("error", "SET_PED_ARMOUR: " + INTEGER_TEXT % 1)),
    ("armour_abc", "SET_PED_ARMOUR", ["#ped", "abc"], ("error", "SET_PED_ARMOUR: " + INTEGER_TEXT % 1)),
    ("armour_entity_abc", "SET_PED_ARMOUR", ["abc", "#v"], ("error", "SET_PED_ARMOUR: " + ENTITY_TEXT)),
]


def takes(native):
    return "".join(LETTERS[kind] for kind in native.takes)


def result_kind(native, typed):
    """What a call gives back: the typed bindings' result, the natives
    file's (which reads out values alone); anything for an out value list."""
    if native.outs:
        return "any"
    return native.result if typed else native.natives_file_result


def text_case_rows():
    """The text check's calls as [label, typed name, identifier, result
    kind, arguments], for the runtimes to read."""
    by_name = {native.registered: native for native in NATIVES}
    return [[label, by_name[registered].name, by_name[registered].identifier, by_name[registered].result, args]
            for label, registered, args, _ in TEXT_CASES]


def lua_text_cases():
    return "{" + ", ".join("{'%s', '%s', %d, '%s', {%s}}" % (label, name, identifier, result,
                                                            ", ".join("'%s'" % a for a in args))
                           for label, name, identifier, result, args in text_case_rows()) + "}"


def dotnet_text_cases():
    rows = ['new object[] { "%s", "%s", 0x%08xUL, "%s", new string[] { %s } }' % (
        label, name, identifier, result, ", ".join('"%s"' % a for a in args))
        for label, name, identifier, result, args in text_case_rows()]
    return "{\n\t\t" + ",\n\t\t".join(rows) + "\n\t}"


def calls_of(native):
    return max(1, len(native.takes)) * BAD_VALUES


SWEEP_CALLS = sum(calls_of(native) for native in NATIVES)
TYPED_CALLS = sum(calls_of(native) for native in NATIVES if native.typed)


def js_natives():
    return json.dumps([[native.identifier, native.name if native.typed else "", takes(native),
                        result_kind(native, True), native.registered in KEEPS_PLAYERS] for native in NATIVES])


def dotnet_natives():
    rows = ['new object[] { 0x%08xUL, "%s", "%s", "%s", %s }' % (
        native.identifier, native.name, takes(native), result_kind(native, True),
        "true" if native.registered in KEEPS_PLAYERS else "false") for native in NATIVES]
    return "{\n\t\t" + ",\n\t\t".join(rows) + "\n\t}"


# Each runtime prints "sweep LABEL CALLS FAILURES ODD", ODD the natives whose
# answer was not of their result kind. It yields to the server between
# natives now and then, as a script that runs long should. The Lua runtimes
# run the sweep the in-process checks run too.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "code", "natives", "tests",
                       "hostile_sweep.lua")) as f:
    LUA = f.read() + r"""
local natives = (function() @NATIVES@ end)()
AddEventHandler('sweep:' .. GetCurrentResourceName(), function(label, player)
	Ostra.CreateThread(function()
		local calls, failures, odd = HostileSweep(natives, @TYPED@, player)
		print(('sweep\t%s\t%d\t%d\t%s'):format(label, calls, failures, table.concat(odd, ',')))
	end)
end)
local textCases = @TEXT_CASES@
AddEventHandler('text:' .. GetCurrentResourceName(), function(player, ped, car, value)
	local given = { ['$ped'] = ped, ['#ped'] = tonumber(ped), ['$car'] = car, ['#car'] = tonumber(car),
		['$player'] = player, ['#v'] = tonumber(value) }
	for _, case in ipairs(textCases) do
		local args = {}
		for i, arg in ipairs(case[5]) do
			args[i] = given[arg] == nil and arg or given[arg]
		end
		local ok, answer = pcall(_G[case[2]], table.unpack(args, 1, #case[5]))
		print(('text\t%s\t%s\t%s'):format(case[1], ok and 'ok' or 'error', tostring(answer)))
	end
	print('text\tdone')
end)
print('ready')
"""

JS = r"""
const natives = @NATIVES@;
const big = 'x'.repeat(1048576);
const bad = [null, -1, -2147483648, 4294967296, 9007199254740992, 1.5, NaN, Infinity, '', '4', 'abc', big, {},
  () => {}, [1, 2, 3]];
const any = () => true;
const fits = {
  any, nothing: any, object: any,
  integer: (v) => typeof v === 'number', integer64: (v) => typeof v === 'number', number: (v) => typeof v === 'number',
  boolean: (v) => typeof v === 'boolean', string: (v) => v === null || typeof v === 'string',
  vector3: (v) => Array.isArray(v) && v.length === 3,
};
const resultMarker = {
  integer: Ostra.ResultAsInteger(), integer64: Ostra.ResultAsLong(), number: Ostra.ResultAsFloat(),
  string: Ostra.ResultAsString(), object: Ostra.ResultAsObject(),
};
const rawFits = {
  any, nothing: any, object: any, vector3: any, boolean: any,
  integer: fits.integer, integer64: fits.integer, number: fits.number, string: fits.string,
};

async function sweep(label, player) {
  const ped = player ? GetPlayerPed(player) : 0;
  const good = { i: ped !== 0 ? ped : 1, n: 1.5, b: true, h: 0, s: player || '999' };
  let calls = 0;
  let failures = 0;
  const odd = [];
  const run = (call, native, accepts) => {
    const [, name, takes, , keepsPlayers] = native;
    for (let position = 0; position < Math.max(takes.length, 1); position += 1) {
      for (const value of bad) {
        const args = [...takes].map((kind) => (kind === 's' && keepsPlayers ? '999' : good[kind]));
        args[position] = value;
        calls += 1;
        try {
          if (!accepts(call(...args))) {
            odd.push(name);
          }
        } catch (error) {
          failures += 1;
        }
      }
    }
  };
  for (const [index, native] of natives.entries()) {
    const [id, name, , result] = native;
    if (name) {
      run(globalThis[name], native, fits[result]);
    }
    const marker = resultMarker[result];
    run((...args) => (marker ? Ostra.InvokeNative(id, ...args, marker) : Ostra.InvokeNative(id, ...args)), native,
      rawFits[result]);
    if (index % 50 === 49) {
      await new Promise((resolve) => setImmediate(resolve));
    }
  }
  console.log(['sweep', label, calls, failures, odd.join(',')].join('\t'));
}

AddEventHandler('sweep:' + GetCurrentResourceName(), (label, player) => { sweep(label, player); });

const textCases = @TEXT_CASES@;
const forms = {
  typed: ([, name], args) => globalThis[name](...args),
  hash: ([, , id, result], args) => (resultMarker[result] ? Ostra.InvokeNative(id, ...args, resultMarker[result])
    : Ostra.InvokeNative(id, ...args)),
};
AddEventHandler('text:' + GetCurrentResourceName(), (player, ped, car, value) => {
  const given = {
    $ped: ped, '#ped': Number(ped), $car: car, '#car': Number(car), $player: player, '#v': Number(value),
  };
  for (const [form, call] of Object.entries(forms)) {
    for (const textCase of textCases) {
      const args = textCase[4].map((arg) => (arg in given ? given[arg] : arg));
      let outcome;
      try {
        const answer = call(textCase, args);
        outcome = ['ok', answer === undefined || answer === null ? 'nil' : String(answer)];
      } catch (error) {
        outcome = ['error', String(error && error.message)];
      }
      console.log(['text', form + ':' + textCase[0], ...outcome].join('\t'));
    }
  }
  console.log('text\tdone');
});
console.log('ready');
"""

DOTNET = r"""
using System;
using System.Collections.Generic;
using System.Threading.Tasks;
using Halvard.Core;

public class Sweep : BaseScript
{
    static readonly object[][] natives = @NATIVES@;
    static readonly object[][] textCases = @TEXT_CASES@;

    public Sweep()
    {
        On("sweep:" + ResourceName, new Action<string, string>((label, player) => Run(label, player)));
        On("text:" + ResourceName, new Action<string, string, string, string>(
            (player, ped, car, value) => Text(player, ped, car, value)));
        Print("ready");
    }

    static object Call(ulong id, string result, object[] args)
    {
        switch (result)
        {
            case "integer": return Natives.Invoke<int>(id, args);
            case "integer64": return Natives.Invoke<long>(id, args);
            case "number": return Natives.Invoke<float>(id, args);
            case "boolean": return Natives.Invoke<bool>(id, args);
            case "string": return Natives.Invoke<string>(id, args);
            case "vector3": return Natives.Invoke<Vector3>(id, args);
            case "object": return Natives.Invoke<object>(id, args);
            default: Natives.Invoke(id, args); return null;
        }
    }

    static bool Fits(string result, object answer)
    {
        switch (result)
        {
            case "string": return answer == null || answer is string;
            case "integer": return answer is int;
            case "boolean": return answer is bool;
            default: return true;
        }
    }

    void Text(string player, string ped, string car, string value)
    {
        var given = new Dictionary<string, object> { { "$ped", ped }, { "#ped", int.Parse(ped) }, { "$car", car },
            { "#car", int.Parse(car) }, { "$player", player }, { "#v", int.Parse(value) } };
        foreach (object[] textCase in textCases)
        {
            var names = (string[])textCase[4];
            var args = new object[names.Length];
            for (int i = 0; i < names.Length; ++i)
            {
                args[i] = given.ContainsKey(names[i]) ? given[names[i]] : names[i];
            }
            try
            {
                object answer = Call((ulong)textCase[2], (string)textCase[3], args);
                Print("text", textCase[0], "ok", answer == null ? "nil" : answer.ToString());
            }
            catch (Exception error)
            {
                Print("text", textCase[0], "error", error.Message);
            }
        }
        Print("text", "done");
    }

    async void Run(string label, string player)
    {
        object[] bad = { null, -1, int.MinValue, 4294967296L, 9007199254740992L, 1.5, double.NaN,
            double.PositiveInfinity, "", "4", "abc", new string('x', 1048576), new Dictionary<string, int>(),
            new Action(() => {}), new Vector3(1, 2, 3) };
        int ped = player != null ? Natives.Invoke<int>(Natives.Hash("GET_PLAYER_PED"), player) : 0;
        var good = new Dictionary<char, object> { { 'i', ped != 0 ? ped : 1 }, { 'n', 1.5f }, { 'b', true },
            { 'h', 0u }, { 's', player ?? "999" } };
        int calls = 0, failures = 0;
        var odd = new List<string>();
        for (int index = 0; index < natives.Length; ++index)
        {
            ulong id = (ulong)natives[index][0];
            string name = (string)natives[index][1], takes = (string)natives[index][2];
            string result = (string)natives[index][3];
            bool keepsPlayers = (bool)natives[index][4];
            for (int position = 0; position < Math.Max(takes.Length, 1); ++position)
            {
                foreach (object value in bad)
                {
                    var args = new object[Math.Max(takes.Length, position + 1)];
                    for (int i = 0; i < takes.Length; ++i)
                    {
                        args[i] = takes[i] == 's' && keepsPlayers ? "999" : good[takes[i]];
                    }
                    args[position] = value;
                    ++calls;
                    try
                    {
                        if (!Fits(result, Call(id, result, args)))
                        {
                            odd.Add(name);
                        }
                    }
                    catch (Exception)
                    {
                        ++failures;
                    }
                }
            }
            // Text and objects asked of a native that hands out neither are null.
            var sound = new object[takes.Length];
            for (int i = 0; i < takes.Length; ++i)
            {
                sound[i] = takes[i] == 's' && keepsPlayers ? "999" : good[takes[i]];
            }
            foreach (string asked in new[] { "string", "object" })
            {
                ++calls;
                try
                {
                    if (asked != result && result != "any" && Call(id, asked, sound) != null)
                    {
                        odd.Add(name + " as " + asked);
                    }
                }
                catch (Exception)
                {
                    ++failures;
                }
            }
            if (index % 50 == 49)
            {
                await Delay(0);
            }
        }
        Print("sweep", label, calls, failures, string.Join(",", odd));
    }
}
"""

# Runs a sweep from the console, and says which entities players made.
DRIVER = r"""
RegisterCommand('sweep', function(_, args)
	TriggerEvent('sweep:' .. args[1], args[2], args[3])
end, false)
RegisterCommand('textcases', function(_, args)
	TriggerEvent('text:' .. args[1], args[2], args[3], args[4], args[5])
end, false)
RegisterCommand('car', function()
	print('car', CreateAutomobile(GetHashKey('adder'), 5.0, 7.0, 9.0, 0.0))
end, false)
AddEventHandler('entityCreated', function(entity) print('created', entity) end)
print('driver ready')
"""

LUA54 = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
TYPED = LUA54 + "is_kezv2 'yes'\nuse_experimental_kyv2_oal 'yes'\n"
LUA53 = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n"
JS_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'main.js'\n"
DOTNET_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Sweep.net.dll'\n"

# The calls each resource makes in one sweep.
SWEEPS = {
    "sweep54": SWEEP_CALLS,
    "sweeptyped": SWEEP_CALLS,
    "sweep53": SWEEP_CALLS,
    "sweepjs": SWEEP_CALLS + TYPED_CALLS,
    "sweepnet": SWEEP_CALLS + 2 * len(NATIVES),
}


class HostileArgumentsTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-hostile-arguments-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        self.port = free_port()
        natives = lua_table(NATIVES)
        text_cases = lua_text_cases()

        def lua_sweep(typed):
            return LUA.replace("@NATIVES@", natives).replace("@TYPED@", typed).replace("@TEXT_CASES@", text_cases)

        files = {
            "resources/sweep54/kymanifest.lua": LUA54,
            "resources/sweep54/server.lua": lua_sweep("false"),
            "resources/sweeptyped/kymanifest.lua": TYPED,
            "resources/sweeptyped/server.lua": lua_sweep("true"),
            "resources/sweep53/kymanifest.lua": LUA53,
            "resources/sweep53/server.lua": lua_sweep("false"),
            "resources/sweepjs/kymanifest.lua": JS_MANIFEST,
            "resources/sweepjs/main.js": JS.replace("@NATIVES@", js_natives()).replace("@TEXT_CASES@",
                                                                                json.dumps(text_case_rows())),
            "resources/sweepnet/kymanifest.lua": DOTNET_MANIFEST,
            "resources/driver/kymanifest.lua": LUA54,
            "resources/driver/server.lua": DRIVER,
            "server.cfg": "\n".join(['endpoint_add_tcp "127.0.0.1:%d"' % self.port,
                                     'endpoint_add_udp "127.0.0.1:%d"' % self.port, 'set sv_secret "%s"' % SECRET] +
                                    ["ensure %s" % name for name in SWEEPS] + ["ensure driver", ""]),
        }
        write_tree(self.cwd, files)
        compile_dotnet(BIN_DIR, os.path.join(self.cwd, "resources", "sweepnet"), "Sweep.net.dll",
                       DOTNET.replace("@NATIVES@", dotnet_natives())
                       .replace("@TEXT_CASES@", dotnet_text_cases()))
        self.server = Server(self.binary, ["+set", "tandem", "on", "+exec", "server.cfg"], self.cwd,
                             stdin=subprocess.PIPE)
        self.servers.append(self.server)
        self.assertTrue(self.server.wait_for_output("driver ready", 60), self.server.output)
        self.clients = []
        self.chunks_read = 0
        self.unfinished = b""
        # What each resource printed, and the driver.
        self.printed = {name: [] for name in list(SWEEPS) + ["driver"]}
        for name in SWEEPS:
            self.assertTrue(self.wait_for_line(name, "ready"), name + "\n" + self.server.output[-4000:])

    def new_lines(self):
        """The finished lines printed since the last call. A sweep prints
        much (some of it the 1 MiB text), so the output is read once."""
        with self.server.lock:
            chunks = self.server.chunks[self.chunks_read:]
            self.chunks_read = len(self.server.chunks)
        lines = (self.unfinished + b"".join(chunks)).split(b"\n")
        self.unfinished = lines.pop()
        return [ANSI_ESCAPE.sub("", line.decode(errors="replace")) for line in lines]

    def wait_for_line(self, resource, prefix, timeout=30.0):
        """The resource's first line that starts with the prefix, or None;
        the clients are kept served meanwhile."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            new = "\n".join(self.new_lines()) + "\n"
            for name in self.printed:
                self.printed[name] += lines_on(new, "script:" + name)
            found = [line for line in self.printed[resource] if line.startswith(prefix)]
            if found:
                return found[0]
            if self.server.process.poll() is not None:
                return None
            for client in self.clients:
                client.pump(20)
                client.received.clear()
            if not self.clients:
                time.sleep(0.05)
        return None

    def sweep(self, label, player=""):
        """Every runtime's sweep, all at once: each lets the server tick now
        and then, and the others run meanwhile."""
        for resource in SWEEPS:
            self.server.send("sweep %s %s %s" % (resource, label, player))
        for resource, calls in SWEEPS.items():
            with self.subTest(resource=resource, label=label):
                line = self.wait_for_line(resource, "sweep\t" + label, 120)
                self.assertIsNotNone(line, "%s did not finish its sweep %s\n%s" % (resource, label,
                                                                                  self.server.output[-6000:]))
                fields = line.split("\t")
                self.assertEqual(int(fields[2]), calls, line)
                self.assertEqual(fields[4:], [""], "answers of another kind than the native's result")
            self.assertIsNone(self.server.process.poll(), self.server.output[-6000:])

    def join_with_peds(self, count):
        """Players who joined, each with its ped; self.peds holds the peds'
        handles in the order they were made."""
        self.assertTrue(wait_for_tcp_port(self.port))
        with open(os.path.join(BIN_DIR, "ostra", "stategta5", "clone-dictionary.bin"), "rb") as f:
            dictionary = f.read()
        for i in range(count):
            client = GameClient(self.port, self.port, SECRET, "5510%04d" % i, "sweeper%d" % i, dictionary).connect()
            self.addCleanup(client.close)
            ids, _ = client.object_ids()
            self.assertTrue(client.wait_for_clone_frame())
            client.send_clones(Clones().timestamp(1000).create(0x4000 + i, ids[0], PLAYER)
                               .sync(0x4000 + i, ids[0], player_position_body(10.0 * i, 0)))
            self.clients.append(client)
        self.peds = []
        for i in range(count):
            line = self.wait_for_line("driver", "created\t", 20)
            self.assertIsNotNone(line, self.server.output[-4000:])
            self.printed["driver"].remove(line)
            self.peds.append(line.split()[1])
        # "4" is one of the bad values: it must name no one here.
        self.assertNotIn(4, [client.net_id for client in self.clients])

    def test_no_argument_of_any_native_ends_the_server(self):
        self.sweep("alone")
        self.join_with_peds(2)
        self.sweep("players", str(self.clients[0].net_id))
        for client in self.clients:
            client.pump(100)
            self.assertFalse(client.disconnected, "\n".join(lines_on(self.server.output, "players")))
        # A requested stop ends the process with 1, as it does after a fatal error.
        self.server.send("quit")
        code, output = self.server.finish(30)
        self.assertEqual(code, 1, output[-6000:])

    def text_outcomes(self, resource, player, ped, car, bucket):
        """The text check's calls in one runtime: {label: (outcome, value)}."""
        self.printed[resource] = []
        self.server.send("textcases %s %s %s %s %d" % (resource, player, ped, car, bucket))
        self.assertIsNotNone(self.wait_for_line(resource, "text\tdone"), self.server.output[-6000:])
        fields = [line.split("\t", 3) for line in self.printed[resource] if line.startswith("text\t")]
        return {field[1]: tuple(field[2:]) for field in fields if len(field) == 4}

    def check_text_case(self, resource, outcomes, form, case, bucket):
        label, _, _, expected = case
        outcome = outcomes.get(form + label)
        printed = "\n".join(self.printed[resource])
        self.assertIsNotNone(outcome, printed)
        kind = expected[0] if isinstance(expected, tuple) else "value"
        if kind == "error":
            self.assertEqual(outcome[0], "error", printed)
            if resource == "sweeptyped":
                # Its fixed text; the server printed why.
                self.assertEqual(outcome[1], "Native invocation failed.")
                self.assertIn("InvokeNative: execution failed: " + expected[1], self.server.output)
            else:
                self.assertIn(expected[1], outcome[1])
            return
        self.assertEqual(outcome[0], "ok", printed)
        if kind == "same":
            self.assertEqual(outcome, outcomes[form + expected[1]], printed)
        elif expected in ("true", "false"):
            self.assertEqual({"True": "true", "1": "true", "False": "false", "0": "false"}.get(outcome[1], outcome[1]),
                             expected, printed)
        elif expected is not None:
            self.assertEqual(outcome[1], str(bucket) if expected == "#v" else expected, printed)

    def test_text_for_a_whole_number_names_an_entity_or_a_player_or_is_a_script_error(self):
        self.join_with_peds(2)
        player = str(self.clients[1].net_id)
        self.server.send("car")
        car = self.wait_for_line("driver", "car\t")
        self.assertIsNotNone(car, self.server.output[-4000:])
        car = car.split()[1]
        self.assertNotEqual(car, "0", self.server.output[-4000:])
        forms = {resource: [""] for resource in SWEEPS}
        forms["sweepjs"] = ["typed:", "hash:"]
        for number, resource in enumerate(SWEEPS):
            bucket = 20 + number
            outcomes = self.text_outcomes(resource, player, self.peds[1], car, bucket)
            for form in forms[resource]:
                for case in TEXT_CASES:
                    with self.subTest(resource=resource, case=form + case[0]):
                        self.check_text_case(resource, outcomes, form, case, bucket)
        self.assertIsNone(self.server.process.poll(), self.server.output[-6000:])

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
