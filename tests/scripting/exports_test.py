#!/usr/bin/env python3
"""Exports between resources in every runtime, end to end.

A Lua 5.4 resource exports functions, and a JavaScript resource one; callers
in Lua 5.3, Lua 5.4, JavaScript and .NET call them when the operator types a
command on the server's console, and print what they got. They must get the
same results; a missing export, and every export of the Lua resource once
the operator stopped it, raise the documented error in each caller, naming
the export and the resource. A restart makes the exports callable again.
"""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, compile_dotnet, lines_on, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

LUA54 = "game 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
LUA53 = "game 'gta5'\nserver_script 'server.lua'\n"
JS = "game 'gta5'\nserver_script 'main.js'\n"
DOTNET = "game 'gta5'\nserver_script 'Caller.net.dll'\n"

EXPORTER = r"""
exports('add', function(a, b) return a + b end)
exports('greet', function(name) return 'hello ' .. name end)
exports('pair', function() return 'first', 'second' end)
"""

JS_EXPORTER = r"""
exports('mul', (a, b) => a * b);
exports('shout', (text) => `${text}!`);
"""

# Each caller prints, per round, one line per call: the result or the error.
LUA_CALLER = r"""
local function try(label, call)
	local ok, result = pcall(call)
	print(label, ok and tostring(result) or ('error ' .. tostring(result)))
end
AddEventHandler('exports:round', function(round)
	try(round .. ' add', function() return exports.luaexp:add(2, 3) end)
	try(round .. ' greet', function() return exports.luaexp.greet('you') end)
	try(round .. ' mul', function() return exports.jsexp:mul(6, 7) end)
	try(round .. ' shout', function() return exports.jsexp:shout('hey') end)
	try(round .. ' missing', function() return exports.jsexp:nothing() end)
	print(round .. ' pair', select('#', pcall(function() return exports.luaexp:pair() end)))
	print(round .. ' done')
end)
"""

JS_CALLER = r"""
const attempt = (label, call) => {
  try {
    console.log(label, String(call()));
  } catch (error) {
    console.log(label, 'error ' + error.message);
  }
};
AddEventHandler('exports:round', (round) => {
  attempt(`${round} add`, () => exports.luaexp.add(2, 3));
  attempt(`${round} greet`, () => exports.luaexp.greet('you'));
  attempt(`${round} mul`, () => exports.jsexp.mul(6, 7));
  attempt(`${round} shout`, () => exports.jsexp.shout('hey'));
  attempt(`${round} missing`, () => exports.jsexp.nothing());
  console.log(`${round} done`);
});
"""

DOTNET_CALLER = r"""
using System;
using Halvard.Core;

public class Caller : BaseScript
{
    public Caller()
    {
        On("exports:round", new Action<string>(round => {
            Attempt(round + " add", () => Exports["luaexp"]["add"](2, 3));
            Attempt(round + " greet", () => Exports["luaexp"]["greet"]("you"));
            Attempt(round + " mul", () => Exports["jsexp"]["mul"](6, 7));
            Attempt(round + " shout", () => Exports["jsexp"]["shout"]("hey"));
            Attempt(round + " missing", () => Exports["jsexp"]["nothing"]());
            Print(round + " done");
        }));
        Exports.Add("twice", new Func<int, int>(x => x * 2));
        // A Callback takes every argument.
        Exports.Add("count", new Callback(args => args.Length));
    }

    static void Attempt(string label, Func<object> call)
    {
        try
        {
            Print(label, call());
        }
        catch (InvalidOperationException error)
        {
            Print(label, "error " + error.Message);
        }
    }
}
"""

DRIVER = r"""
RegisterCommand('round', function(source, args)
	TriggerEvent('exports:round', args[1])
end, true)
AddEventHandler('exports:round', function(round)
	local ok, result = pcall(function() return exports.netcaller:twice(21) end)
	print(round .. ' twice', ok and result or ('error ' .. tostring(result)))
	print(round .. ' count', exports.netcaller:count('a', 'b', 'c'))
end)
"""

CALLERS = ("lua53caller", "lua54caller", "jscaller", "netcaller")
SEPARATOR = {"lua53caller": "\t", "lua54caller": "\t", "jscaller": " ", "netcaller": "\t"}


class ExportsTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-exports-"
    scratch_dir = SCRATCH_DIR

    def round_lines(self, server, round_name):
        """Types the round's command and gives each caller's lines of it."""
        server.send("round " + round_name)
        for caller in CALLERS:
            self.assertTrue(server.wait_for_output("script:%s] %s done" % (caller, round_name)), server.output)
        self.assertTrue(server.wait_for_output("script:driver] %s count" % round_name), server.output)
        results = {}
        for caller in CALLERS:
            lines = [line for line in lines_on(server.output, "script:" + caller)
                     if line.startswith(round_name + " ")]
            pairs = (line[len(round_name) + 1:].split(SEPARATOR[caller], 1) for line in lines)
            results[caller] = {pair[0]: pair[1] if len(pair) > 1 else "" for pair in pairs}
        return results

    def test_exports_cross_every_runtime_and_a_stopped_exporter_raises_the_documented_error(self):
        write_tree(self.cwd, {
            "resources/luaexp/kymanifest.lua": LUA54,
            "resources/luaexp/server.lua": EXPORTER,
            "resources/jsexp/kymanifest.lua": JS,
            "resources/jsexp/main.js": JS_EXPORTER,
            "resources/lua53caller/kymanifest.lua": LUA53,
            "resources/lua53caller/server.lua": LUA_CALLER,
            "resources/lua54caller/kymanifest.lua": LUA54,
            "resources/lua54caller/server.lua": LUA_CALLER,
            "resources/jscaller/kymanifest.lua": JS,
            "resources/jscaller/main.js": JS_CALLER,
            "resources/netcaller/kymanifest.lua": DOTNET,
            "resources/driver/kymanifest.lua": LUA54,
            "resources/driver/server.lua": DRIVER,
            "server.cfg": "".join("ensure %s\n" % name for name in
                                  ("luaexp", "jsexp") + CALLERS + ("driver",)),
        })
        compile_dotnet(BIN_DIR, os.path.join(self.cwd, "resources", "netcaller"), "Caller.net.dll", DOTNET_CALLER)

        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("Started resource driver"), server.output)

        running = self.round_lines(server, "first")
        for caller in CALLERS:
            with self.subTest(caller=caller, round="first"):
                got = running[caller]
                self.assertEqual(got["add"], "5")
                self.assertEqual(got["greet"], "hello you")
                self.assertEqual(got["mul"], "42")
                self.assertEqual(got["shout"], "hey!")
                self.assertTrue(got["missing"].startswith("error "), got)
                self.assertTrue(got["missing"].endswith("No such export nothing in resource jsexp"), got)
        # Several results cross as several values.
        self.assertEqual(running["lua54caller"]["pair"], "3")
        self.assertEqual(running["lua53caller"]["pair"], "3")
        self.assertIn("first twice\t42", lines_on(server.output, "script:driver"))
        self.assertIn("first count\t3", lines_on(server.output, "script:driver"))

        # The console runs lines in order: the round comes after the stop.
        server.send("stop luaexp")
        stopped = self.round_lines(server, "second")
        for caller in CALLERS:
            with self.subTest(caller=caller, round="second"):
                got = stopped[caller]
                for name in ("add", "greet"):
                    self.assertTrue(got[name].endswith(
                        "Cannot call export %s: resource luaexp is not started" % name), got)
                # The other exporter is not affected.
                self.assertEqual(got["mul"], "42")

        server.send("start luaexp")
        again = self.round_lines(server, "third")
        for caller in CALLERS:
            with self.subTest(caller=caller, round="third"):
                self.assertEqual(again[caller]["add"], "5")

        server.signal(signal.SIGINT)
        server.finish()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
