#!/usr/bin/env python3
"""The .NET runtime beside the Lua 5.4 runtime, measured in one server run.

A .NET resource and a Lua resource each time, with their own clocks, the
same work: a native called with three arguments (GET_GAME_TIMER, which
ignores them), a five-argument event to the other runtime (.NET to Lua and
Lua to .NET; events run their handlers at once), and a call of a function
reference of the other runtime that returns its argument. The table gives
nanoseconds per operation on each side and the ratio .NET / Lua.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from harness import Server, make_server_folder  # noqa: E402

BIN_DIR = sys.argv[1]
CORE = os.path.join(BIN_DIR, "ostra", "clr2", "lib", "mono", "4.5", "Halvard.Core.dll")
ROUNDS = 20000

DOTNET = r"""
using System;
using System.Diagnostics;
using Halvard.Core;

public class Bench : BaseScript
{
    const int Rounds = %(rounds)d;
    int m_received;

    public Bench()
    {
        On("bench:toDotnet", new Action<int, int, int, int, int>((a, b, c, d, e) => ++m_received));
        On("bench:luaReady", new Action<Callback>(Run));
    }

    static string NsPer(Stopwatch clock)
    {
        return (clock.Elapsed.TotalMilliseconds * 1e6 / Rounds).ToString("F0");
    }

    void Run(Callback echo)
    {
        ulong timer = Natives.Hash("GET_GAME_TIMER");
        var clock = Stopwatch.StartNew();
        for (int i = 0; i < Rounds; ++i) Natives.Invoke<int>(timer, 1, 2, 3);
        Print("result\tdotnet\tnative with three arguments\t" + NsPer(clock));

        clock = Stopwatch.StartNew();
        for (int i = 0; i < Rounds; ++i) TriggerEvent("bench:toLua", 1, 2, 3, 4, 5);
        Print("result\tdotnet\tevent to the other runtime\t" + NsPer(clock));

        clock = Stopwatch.StartNew();
        for (int i = 0; i < Rounds; ++i) echo(i);
        Print("result\tdotnet\tfunction reference round trip\t" + NsPer(clock));

        TriggerEvent("bench:dotnetDone", new Func<int, int>(x => x));
    }
}
"""

LUA = r"""
local rounds = %(rounds)d
local received = 0
local started
local function nsPer(ms) return ('%%.0f'):format(ms * 1e6 / rounds) end
local function now() return os.clock() * 1000 end

AddEventHandler('bench:toLua', function(a, b, c, d, e)
	received = received + 1
end)

AddEventHandler('bench:dotnetDone', function(echo)
	local hash = 0xA4EA0691
	local t = now()
	for i = 1, rounds do Ostra.InvokeNative(hash, 1, 2, 3) end
	print('result\tlua\tnative with three arguments\t' .. nsPer(now() - t))

	t = now()
	for i = 1, rounds do TriggerEvent('bench:toDotnet', 1, 2, 3, 4, 5) end
	print('result\tlua\tevent to the other runtime\t' .. nsPer(now() - t))

	t = now()
	for i = 1, rounds do echo(i) end
	print('result\tlua\tfunction reference round trip\t' .. nsPer(now() - t))
	print('bench done')
end)

Ostra.CreateThread(function()
	Ostra.Wait(200)
	TriggerEvent('bench:luaReady', function(x) return x end)
end)
"""


def main():
    root = tempfile.mkdtemp(prefix="quovan-monohost-bench-")
    server = None
    try:
        binary = make_server_folder(BIN_DIR, root, {})
        cwd = os.path.join(root, "run")
        dotnet = os.path.join(cwd, "resources", "benchnet")
        lua = os.path.join(cwd, "resources", "benchlua")
        os.makedirs(dotnet)
        os.makedirs(lua)
        with open(os.path.join(dotnet, "kymanifest.lua"), "w") as f:
            f.write("ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Bench.net.dll'\n")
        with open(os.path.join(dotnet, "Bench.cs"), "w") as f:
            f.write(DOTNET % {"rounds": ROUNDS})
        subprocess.run(["mcs", "-nologo", "-target:library", "-optimize+", "-r:" + CORE,
                        "-out:" + os.path.join(dotnet, "Bench.net.dll"), os.path.join(dotnet, "Bench.cs")], check=True)
        with open(os.path.join(lua, "kymanifest.lua"), "w") as f:
            f.write("ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n")
        with open(os.path.join(lua, "server.lua"), "w") as f:
            f.write(LUA % {"rounds": ROUNDS})
        with open(os.path.join(cwd, "server.cfg"), "w") as f:
            f.write("ensure benchlua\nensure benchnet\n")
        server = Server(binary, ["+exec", "server.cfg"], cwd, stdin=subprocess.PIPE)
        if not server.wait_for_output("bench done", 300):
            print(server.output)
            return 1
        results = {}
        for side, case, ns in re.findall(r"result\t(\w+)\t([^\t]+)\t(\d+)", server.output):
            results[(side, case)] = int(ns)
        print("%-34s %12s %12s %8s" % ("operation (%d rounds)" % ROUNDS, ".NET ns/op", "Lua ns/op", "ratio"))
        for case in ("native with three arguments", "event to the other runtime", "function reference round trip"):
            net = results.get(("dotnet", case))
            peer = results.get(("lua", case))
            ratio = "%.2f" % (net / peer) if net and peer else "-"
            print("%-34s %12s %12s %8s" % (case, net, peer, ratio))
        return 0
    finally:
        if server:
            server.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
