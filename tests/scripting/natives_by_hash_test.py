#!/usr/bin/env python3
"""Natives called by hash from every runtime that takes hashes from scripts.

A resource in each of Lua 5.4, Lua 5.3, JavaScript and .NET calls natives
whose hash has bit 31 set, passing the hash as a negative 32-bit integer (the
Lua dialects' backtick literal, a JavaScript `| 0`, a C# int cast to ulong):
each reaches the native registered under the low 32 bits. Each also calls a
native the server does not have with an argument of every kind: the result
is the kind's zero (nil/null for text and objects), never the argument.
"""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, compile_dotnet, lines_on, one_at_a_time, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

LUA54_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
LUA53_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n"
JS_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'main.js'\n"
DOTNET_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Natives.net.dll'\n"

# Natives of natives_server.lua whose hash has bit 31 set.
SIGNED = ("GET_GAME_TIMER", "GET_CURRENT_RESOURCE_NAME", "GET_GAME_NAME", "GET_INSTANCE_ID")
MISSING = 0x12345679

# Both dialects: the backtick literal is the signed 32-bit hash.
LUA = r"""
local signed = {
	`GET_GAME_TIMER` < 0, `GET_CURRENT_RESOURCE_NAME` < 0, `GET_GAME_NAME` < 0, `GET_INSTANCE_ID` < 0,
}
print('signed literals', table.concat({ tostring(signed[1]), tostring(signed[2]), tostring(signed[3]),
	tostring(signed[4]) }, ','))
print('timer', Ostra.InvokeNative(`GET_GAME_TIMER`, Ostra.ResultAsLong()) > 0)
print('resource', Ostra.InvokeNative(`GET_CURRENT_RESOURCE_NAME`, Ostra.ResultAsString()))
print('game', Ostra.InvokeNative(`GET_GAME_NAME`, Ostra.ResultAsString()))
print('instance', Ostra.InvokeNative(`GET_INSTANCE_ID`, Ostra.ResultAsInteger()) == GetInstanceId())
local missing = %(missing)d
print('missing', Ostra.InvokeNative(missing, 42, Ostra.ResultAsInteger()),
	Ostra.InvokeNative(missing, 1.5, Ostra.ResultAsFloat()),
	tostring(Ostra.InvokeNative(missing, 'some text', Ostra.ResultAsString())),
	tostring(Ostra.InvokeNative(missing, 42)))
""" % {"missing": MISSING}

JS = r"""
const hash = (name) => {
  let value = 0;
  for (const byte of Buffer.from(name.toLowerCase())) {
    value = (value + byte) >>> 0;
    value = (value + (value << 10)) >>> 0;
    value = (value ^ (value >>> 6)) >>> 0;
  }
  value = (value + (value << 3)) >>> 0;
  value = (value ^ (value >>> 11)) >>> 0;
  return (value + (value << 15)) | 0;
};
const signed = ['GET_GAME_TIMER', 'GET_CURRENT_RESOURCE_NAME', 'GET_GAME_NAME', 'GET_INSTANCE_ID'].map(hash);
console.log('signed', signed.every((value) => value < 0));
console.log('timer', Ostra.InvokeNative(signed[0], Ostra.ResultAsLong()) > 0);
console.log('resource', Ostra.InvokeNative(signed[1], Ostra.ResultAsString()));
console.log('game', Ostra.InvokeNative(signed[2], Ostra.ResultAsString()));
console.log('big', Ostra.InvokeNative(BigInt(signed[2]), Ostra.ResultAsString()));
console.log('instance', typeof Ostra.InvokeNative(signed[3], Ostra.ResultAsInteger()));
const missing = %(missing)d;
console.log('missing', Ostra.InvokeNative(missing, 42, Ostra.ResultAsInteger()),
  Ostra.InvokeNative(missing, 1.5, Ostra.ResultAsFloat()),
  Ostra.InvokeNative(missing, 'some text', Ostra.ResultAsString()),
  Ostra.InvokeNative(missing, 42));
""" % {"missing": MISSING}

DOTNET = r"""
using System;
using Halvard.Core;

public class Natives : BaseScript
{
    // The hash as a script holds it in an int, widened as C# widens it.
    static ulong Signed(string name)
    {
        int value = unchecked((int)Halvard.Core.Natives.Hash(name));
        return unchecked((ulong)value);
    }

    public Natives()
    {
        Print("signed", (Signed("GET_GAME_TIMER") >> 32) == 0xFFFFFFFFUL);
        // Only ASCII capitals fold, and bytes above 0x7F count as negative.
        Print("utf8", Halvard.Core.Natives.Hash("CAF\u00c9"), Halvard.Core.Natives.Hash("Caf\u00e9"));
        Print("timer", Halvard.Core.Natives.Invoke<long>(Signed("GET_GAME_TIMER")) > 0);
        Print("resource", Halvard.Core.Natives.Invoke<string>(Signed("GET_CURRENT_RESOURCE_NAME")));
        Print("game", Halvard.Core.Natives.Invoke<string>(Signed("GET_GAME_NAME")));
        ulong missing = %(missing)dUL;
        Print("missing", Halvard.Core.Natives.Invoke<int>(missing, 42),
            Halvard.Core.Natives.Invoke<float>(missing, 1.5f),
            Halvard.Core.Natives.Invoke<string>(missing, "some text") == null ? "null" : "text",
            Halvard.Core.Natives.Invoke<object>(missing, "some text") == null ? "null" : "object",
            Halvard.Core.Natives.Invoke<bool>(missing, true));
    }
}
""" % {"missing": MISSING}


class NativesByHashTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-natives-"
    scratch_dir = SCRATCH_DIR

    def test_signed_hashes_reach_their_natives_and_missing_natives_give_zero_in_every_runtime(self):
        write_tree(self.cwd, {
            "resources/[test]/lua54res/kymanifest.lua": LUA54_MANIFEST,
            "resources/[test]/lua54res/server.lua": LUA,
            "resources/[test]/lua53res/kymanifest.lua": LUA53_MANIFEST,
            "resources/[test]/lua53res/server.lua": LUA,
            "resources/[test]/jsres/kymanifest.lua": JS_MANIFEST,
            "resources/[test]/jsres/main.js": JS,
            "resources/[test]/netres/kymanifest.lua": DOTNET_MANIFEST,
            "server.cfg": "ensure lua54res\nensure lua53res\nensure jsres\nensure netres\nensure marker\n",
            "resources/[test]/marker/kymanifest.lua": LUA54_MANIFEST,
            "resources/[test]/marker/server.lua": "print('all started')\n",
        })
        compile_dotnet(BIN_DIR, os.path.join(self.cwd, "resources", "[test]", "netres"), "Natives.net.dll", DOTNET)

        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("all started"), server.output)
        self.assertTrue(server.wait_for_output("script:netres] missing"), server.output)
        output = server.output

        for resource in ("lua54res", "lua53res"):
            with self.subTest(resource):
                lines = lines_on(output, "script:" + resource)
                self.assertIn("signed literals\ttrue,true,true,true", lines)
                self.assertIn("timer\ttrue", lines)
                self.assertIn("resource\t" + resource, lines)
                self.assertIn("game\tkyserver", lines)
                self.assertIn("instance\ttrue", lines)
                self.assertIn("missing\t0\t0.0\tnil\tfalse", lines)

        js = lines_on(output, "script:jsres")
        self.assertIn("signed true", js)
        self.assertIn("timer true", js)
        self.assertIn("resource jsres", js)
        self.assertIn("game kyserver", js)
        self.assertIn("big kyserver", js)
        self.assertIn("instance number", js)
        self.assertIn("missing 0 0 null 0", js)

        dotnet = lines_on(output, "script:netres")
        self.assertIn("signed\tTrue", dotnet)
        self.assertIn("utf8\t%d\t%d" % (0x18E3EF34, 0xD99C709E), dotnet)
        self.assertIn("timer\tTrue", dotnet)
        self.assertIn("resource\tnetres", dotnet)
        self.assertIn("game\tkyserver", dotnet)
        self.assertIn("missing\t0\t0\tnull\tnull\tFalse", dotnet)

        # Only the native that does not exist is missing.
        for name in SIGNED:
            self.assertNotIn("NON-EXISTENT NATIVE ffffffff%08x" % one_at_a_time(name.lower()), output)
            self.assertNotIn("NON-EXISTENT NATIVE %016x" % one_at_a_time(name.lower()), output)
        self.assertIn("NON-EXISTENT NATIVE %016x" % MISSING, output)

        server.signal(signal.SIGINT)
        code, _ = server.finish()
        self.assertEqual(code, 1, server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
