#!/usr/bin/env python3
"""A native crash under the .NET host still reaches the server's crash
handler: a .NET resource calls a C function with a null pointer, and the
server ends with the crash exit code and leaves its dumps, while Mono keeps
turning faults in managed code into exceptions (dotnet_resources_test)."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase  # noqa: E402
from dotnet_resources_test import DOTNET_MANIFEST, compile_assembly  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
CRASH_EXIT_CODE = 254

CRASHING = r"""
using System;
using System.Runtime.InteropServices;
using Halvard.Core;

public class Crashing : BaseScript
{
    [DllImport("libc.so.6", EntryPoint = "strlen")]
    static extern IntPtr NativeLength(IntPtr text);

    public Crashing()
    {
        Print("crashing ready");
        Delay(50, () => Print("length", NativeLength(IntPtr.Zero)));
    }
}
"""


class DotnetNativeCrashTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-dotnet-crash-"
    scratch_dir = SCRATCH_DIR

    def test_a_native_crash_from_dotnet_code_writes_the_servers_dumps(self):
        folder = os.path.join(self.cwd, "resources", "crashing")
        os.makedirs(folder)
        with open(os.path.join(folder, "kymanifest.lua"), "w") as f:
            f.write(DOTNET_MANIFEST % "Crashing")
        compile_assembly(CRASHING, folder, "Crashing")
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write("ensure crashing\n")
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        code, output = server.finish(timeout=90)
        self.assertIn("crashing ready", output)
        self.assertEqual(code, CRASH_EXIT_CODE, output)
        self.assertIn("QuovanServer crashed.", output)
        self.assertNotIn("Native Crash Reporting", output)
        dumps = os.listdir(os.path.join(self.cwd, "crashes"))
        self.assertTrue(any(name.endswith(".dmp") for name in dumps), dumps)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
