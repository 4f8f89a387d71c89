#!/usr/bin/env python3
""".NET resources end to end.

Runs the real QuovanServer on resources whose assemblies the test compiles
with mcs (with debug information) against Halvard.Core.dll: a .NET resource
prints on its own channel, trades events with msgpack arguments and
function references with a Lua resource both ways, calls a native by hash,
and survives a handler that throws.
"""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, lines_on  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
CORE = os.path.join(BIN_DIR, "ostra", "clr2", "lib", "mono", "4.5", "Halvard.Core.dll")

DOTNET_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script '%s.net.dll'\n"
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


TRACED = r"""
using System;
using Halvard.Core;

public class Traced : BaseScript
{
    public Traced()
    {
        On("dotnet:callme", new Action<Callback>(CallIt));
        On("dotnet:memory", new Action(() => {
            ulong before = GameInterface.GetMemoryUsage();
            GC.Collect();
            ulong after = GameInterface.GetMemoryUsage();
            ulong again = GameInterface.GetMemoryUsage();
            Print("memory", before, after > 0 ? "counted" : "zero", again == after ? "same" : "changed");
        }));
        On("dotnet:null", new Action(() => { object nothing = null; Print(nothing.ToString()); }));
        Delay(100, () => TriggerEvent("dotnet:memory"));
        Delay(150, () => TriggerEvent("dotnet:null"));
    }

    void CallIt(Callback failing)
    {
        Relay(failing);
    }

    void Relay(Callback failing)
    {
        failing("dotnet");
    }
}
"""

# The error happens in a thread that the referenced function starts at once,
# while the .NET frames that called the reference are still on the stack.
FAILING_LUA = r"""
Ostra.CreateThread(function()
	Ostra.Wait(100)
	TriggerEvent('dotnet:callme', function(caller)
		Ostra.CreateThreadNow(function()
			error('lua failure for ' .. caller)
		end)
	end)
end)
"""

CYCLED = r"""
using System;
using Halvard.Core;

public class Cycled : BaseScript
{
    static int s_loads;
    static readonly byte[][] s_ballast = new byte[64][];

    public Cycled()
    {
        string token = Guid.NewGuid().ToString("N");
        for (int i = 0; i < s_ballast.Length; ++i)
        {
            s_ballast[i] = new byte[16384];
        }
        Print("cycled loads", ++s_loads, token);
        Delay(1500, () => Print("late", token));
    }
}
"""

THREADED = r"""
using System;
using System.Threading;
using Halvard.Core;

public class Threaded : BaseScript
{
    public Threaded()
    {
        Delay(50, () => new Thread(() => { throw new ApplicationException("thread failure"); }).Start());
    }
}
"""

COLLECTING = r"""
using System;
using Halvard.Core;

public class Collecting : BaseScript
{
    public Collecting()
    {
        OnTick(() => {
            GC.Collect(0);
            GC.Collect();
        });
        Print("collecting ready");
    }
}
"""


SELF_STOPPING = r"""
using System;
using Halvard.Core;

public class SelfStopping : BaseScript
{
    public SelfStopping()
    {
        Print("self stopping runs");
        On("netself:stop", new Action(() => {
            Print("stopping myself");
            Natives.Invoke(Natives.Hash("EXECUTE_COMMAND"), "stop " + ResourceName);
            Print("still in my handler");
        }));
    }
}
"""

SELF_STOPPING_TRIGGER = r"""
RegisterCommand('stopnet', function()
	TriggerEvent('netself:stop')
	print('the stop returned')
end, false)
"""


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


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

    def wait_for_count(self, text, count, timeout=30.0):
        deadline = time.monotonic() + timeout
        while self.server.output.count(text) < count and time.monotonic() < deadline:
            if self.server.process.poll() is not None:
                break
            time.sleep(0.02)
        self.assertGreaterEqual(self.server.output.count(text), count, self.server.output)

    def dotnet_resource(self, name, source, class_name):
        folder = self.write_resource(name, {"kymanifest.lua": DOTNET_MANIFEST % class_name})
        compile_assembly(source, folder, class_name)

    def test_a_dotnet_resource_prints_and_trades_events_and_references_with_lua(self):
        self.dotnet_resource("netgame", GAME, "Game")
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


    def test_lua_traces_show_the_dotnet_frames_and_the_heap_is_counted_per_domain(self):
        self.dotnet_resource("nettrace", TRACED, "Traced")
        self.write_resource("luafail", {"kymanifest.lua": LUA_MANIFEST, "server.lua": FAILING_LUA})
        self.start_server("ensure luafail\nensure nettrace\n")
        self.wait_for("SCRIPT ERROR: @luafail/server.lua:6: lua failure for dotnet")
        self.wait_for("memory\t")
        self.wait_for("NullReferenceException")
        output = self.server.output
        trace = lines_on(output, "script:luafail")
        start = trace.index("SCRIPT ERROR: @luafail/server.lua:6: lua failure for dotnet")
        frames = [line for line in trace[start + 1:] if line.startswith("> ")]
        source = re.escape(os.path.join(self.cwd, "resources", "[test]", "nettrace", "Traced.cs"))
        dotnet_frames = [line for line in frames if "@nettrace/" in line]
        self.assertEqual(len(dotnet_frames), 2, trace)
        self.assertRegex(dotnet_frames[0], r"^> Traced\.Relay\(Callback\) \(@nettrace/Traced\.net\.dll <- "
                         + source + r":\d+\)$")
        self.assertRegex(dotnet_frames[1], r"^> Traced\.CallIt\(Callback\) \(@nettrace/Traced\.net\.dll <- "
                         + source + r":\d+\)$")
        # The Lua frames sit on both sides of the .NET ones.
        self.assertIn("@luafail/server.lua", frames[0])
        self.assertIn("@luafail/server.lua", frames[-1])

        dotnet = lines_on(output, "script:nettrace")
        self.assertIn("memory\t0\tcounted\tsame", dotnet)
        self.assertIn("Error in an event handler for dotnet:null: System.NullReferenceException: "
                      "Object reference not set to an instance of an object.", dotnet)
        self.assertNotIn("crashed", output)

    def test_stop_and_start_give_a_fresh_domain_and_resident_memory_levels_off(self):
        self.dotnet_resource("cycled", CYCLED, "Cycled")
        self.start_server("ensure cycled\n")
        self.wait_for("cycled loads")
        resident = []
        for cycle in range(1, 21):
            self.server.send("stop cycled")
            self.wait_for_count("Stopping resource cycled", cycle)
            self.server.send("start cycled")
            self.wait_for_count("cycled loads", cycle + 1)
            if cycle in (10, 20):
                resident.append(resident_kib(self.server.process.pid))
        self.server.send("stop cycled")
        self.wait_for_count("Stopping resource cycled", 21)
        # Every start runs in a new domain: its statics start afresh.
        loads = [line for line in lines_on(self.server.output, "script:cycled") if line.startswith("cycled loads")]
        self.assertEqual(len(loads), 21)
        self.assertTrue(all(line.split("\t")[1] == "1" for line in loads), loads)
        # Nothing of a stopped domain runs: no delayed call is ever due.
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertNotIn("late\t", self.server.output)
        # The last ten cycles add less than a tenth of what the server holds.
        self.assertLess(resident[1] - resident[0], resident[0] // 10, resident)

    def test_a_resource_that_stops_itself_from_its_own_handler_goes_and_can_start_again(self):
        self.dotnet_resource("netself", SELF_STOPPING, "SelfStopping")
        self.write_resource("netstopper", {"kymanifest.lua": LUA_MANIFEST, "server.lua": SELF_STOPPING_TRIGGER})
        self.start_server("add_ace resource.netself command allow\nensure netstopper\nensure netself\n")
        self.wait_for("self stopping runs")
        for cycle in range(2):
            self.server.send("stopnet")
            self.wait_for_count("the stop returned", cycle + 1)
            self.server.send("ensure netself")
            self.wait_for_count("self stopping runs", cycle + 2)
        output = self.server.output
        self.assertEqual(output.count("still in my handler"), 2, output)
        self.assertNotIn("Could not unload", output)
        self.server.signal(signal.SIGINT)
        code, _ = self.server.finish()
        self.assertEqual(code, 1, self.server.output)
        self.assertNotIn("Fatal Error", self.server.output)

    def test_an_exception_nothing_catches_on_a_thread_of_its_own_ends_the_server(self):
        self.dotnet_resource("threaded", THREADED, "Threaded")
        self.start_server("ensure threaded\n")
        code, output = self.server.finish(timeout=30)
        self.assertEqual(code, 1, output)
        self.assertIn("Unhandled exception in Mono script environment: System.ApplicationException: thread failure",
                      output)

    def test_garbage_collections_show_in_a_profiler_recording(self):
        self.dotnet_resource("collecting", COLLECTING, "Collecting")
        self.start_server("ensure collecting\n")
        self.wait_for("collecting ready")
        self.server.send("profiler record 5")
        self.wait_for("Stopped the recording")
        saved = os.path.join(self.cwd, "trace.bin")
        self.server.send("profiler save " + saved)
        self.wait_for("Save complete")
        with open(saved, "rb") as f:
            events = msgpack.unpackb(f.read(), raw=False, strict_map_key=False)["events"]
        scopes = {event[3] for event in events if event[1] == 3}
        self.assertIn(".NET Major GC", scopes)
        self.assertIn(".NET Minor GC", scopes)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
