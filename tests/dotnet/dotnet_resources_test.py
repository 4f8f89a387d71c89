#!/usr/bin/env python3
""".NET resources end to end.

Runs the real QuovanServer on resources whose assemblies the test compiles
with mcs (with debug information) against Halvard.Core.dll: a .NET resource
prints on its own channel, trades events with msgpack arguments and
function references with a Lua resource both ways, calls a native by hash,
and survives a handler that throws.
"""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, lines_on  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
CORE = os.path.join(BIN_DIR, "ostra", "clr2", "lib", "mono", "4.5", "Halvard.Core.dll")

DOTNET_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Game.net.dll'\n"
LUA_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"

GAME = r"""
using System;
using Halvard.Core;

public class Game : BaseScript
{
    public Game()
    {
        Print("dotnet runs", ResourceName);
        On("dotnet:ping", new Action<string, int, object[], Callback>(OnPing));
        On("dotnet:throw", new Action(() => { throw new InvalidOperationException("handler failure"); }));
        On("dotnet:timer", new Action(() => {
            int timer = Natives.Invoke<int>(0xA4EA0691UL);
            int again = Natives.Invoke<int>(Natives.Hash("GET_GAME_TIMER"));
            Print("dotnet timer", timer > 0 && again >= timer ? "ok" : "bad " + timer + " " + again);
        }));
        Delay(50, () => TriggerEvent("lua:hello", "from dotnet", 7, 2.5, true, null,
            new Func<string, string>(text => text + "!")));
    }

    void OnPing(string text, int number, object[] list, Callback reply)
    {
        Print("dotnet got", text, number, list.Length, list[1]);
        object answer = reply("from dotnet", new Func<int, int>(x => x * 2));
        Print("dotnet heard back", answer);
    }
}
"""

LUA = r"""
AddEventHandler('lua:hello', function(text, n, f, yes, nothing, fn)
	print('lua got', text, n, f, yes, nothing, fn('called'))
	TriggerEvent('dotnet:ping', 'hi', 42, {1, 'two', 3}, function(msg, doubler)
		return msg .. ' ' .. doubler(21)
	end)
	TriggerEvent('dotnet:throw')
	TriggerEvent('dotnet:timer')
	print('lua after the throw')
end)
"""


def compile_assembly(source_text, folder, name):
    """Builds name.net.dll with its symbols from name.cs; the source itself
    is not left in the resource."""
    source = os.path.join(folder, name + ".cs")
    with open(source, "w") as f:
        f.write(source_text)
    subprocess.run(["mcs", "-nologo", "-target:library", "-debug", "-r:" + CORE,
                    "-out:" + os.path.join(folder, name + ".net.dll"), source], check=True)
    os.remove(source)


class DotnetResourcesTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-dotnet-"
    scratch_dir = SCRATCH_DIR

    def write_resource(self, name, files):
        folder = os.path.join(self.cwd, "resources", "[test]", name)
        os.makedirs(folder, exist_ok=True)
        for relative, text in files.items():
            with open(os.path.join(folder, relative), "w") as f:
                f.write(text)
        return folder

    def start_server(self, config):
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write(config)
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)

    def wait_for(self, text, timeout=30.0):
        self.assertTrue(self.server.wait_for_output(text, timeout), self.server.output)

    def test_a_dotnet_resource_prints_and_trades_events_and_references_with_lua(self):
        folder = self.write_resource("netgame", {"kymanifest.lua": DOTNET_MANIFEST})
        compile_assembly(GAME, folder, "Game")
        self.write_resource("luapeer", {"kymanifest.lua": LUA_MANIFEST, "server.lua": LUA})
        self.start_server("ensure luapeer\nensure netgame\n")

        self.wait_for("dotnet heard back")
        self.wait_for("dotnet timer")
        self.wait_for("lua after the throw")
        output = self.server.output
        dotnet = lines_on(output, "script:netgame")
        lua = lines_on(output, "script:luapeer")

        self.assertIn("dotnet runs\tnetgame", dotnet)
        self.assertIn("lua got\tfrom dotnet\t7\t2.5\ttrue\tnil\tcalled!", lua)
        self.assertIn("dotnet got\thi\t42\t3\ttwo", dotnet)
        # Lua's function calls back the .NET function it was handed.
        self.assertIn("dotnet heard back\tfrom dotnet 42", dotnet)
        self.assertIn("dotnet timer\tok", dotnet)
        # The throwing handler reports its exception and managed stack on
        # the resource's channel; the server and the event go on.
        failure = "\n".join(dotnet)
        self.assertIn("Error in an event handler for dotnet:throw: System.InvalidOperationException: handler failure",
                      failure)
        self.assertIn("Game.cs:", failure)

        self.server.signal(signal.SIGINT)
        code, _ = self.server.finish()
        self.assertEqual(code, 1, self.server.output)
        self.assertNotIn("Fatal Error", self.server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
