#!/usr/bin/env python3
"""The Lua natives archive as an operator meets it.

Runs the real QuovanServer from a server folder whose
ostra/scripting/lua/natives_server.zip is cut short, empty or no zip at
all: start-up says once which file cannot be used and why, and Lua
resources of both runtimes still call their natives (from the natives
files). An intact archive draws no such line.
"""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, lines_on, own_system_folder, wait_for, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

ARCHIVE = os.path.join("scripting", "lua", "natives_server.zip")
WARNING = "The natives archive ostra:/scripting/lua/natives_server.zip cannot be used: "

TREE = {
    "resources/[test]/natives54/kymanifest.lua":
        "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n",
    "resources/[test]/natives54/server.lua": "print('timer type', type(GetGameTimer()))\n",
    "resources/[test]/natives53/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n",
    "resources/[test]/natives53/server.lua": "print('timer type', type(GetGameTimer()))\n",
    "server.cfg": "ensure natives54\nensure natives53\n",
}


class NativesArchiveTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-natives-archive-"
    scratch_dir = SCRATCH_DIR

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.archive = os.path.join(own_system_folder(cls.binary), ARCHIVE)
        with open(os.path.realpath(cls.archive), "rb") as f:
            cls.intact = f.read()

    def run_with_archive(self, content):
        # The link to the installed archive gives way to a file of the test's.
        os.unlink(self.archive)
        with open(self.archive, "wb") as f:
            f.write(content)
        write_tree(self.cwd, TREE)
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        for name in ("natives54", "natives53"):
            self.assertTrue(wait_for(lambda: "timer type\tnumber" in lines_on(server.output, "script:" + name)),
                            server.output)
        server.signal(signal.SIGINT)
        code, output = server.finish()
        self.assertEqual(code, 1, output)
        return output

    def test_an_unusable_archive_is_named_with_its_reason_once_at_start_up(self):
        cases = [
            ("cut short", self.intact[:len(self.intact) // 2],
             "it is truncated or damaged: its zip directory cannot be read (%d bytes)" % (len(self.intact) // 2)),
            ("empty", b"", "it is empty"),
            ("not a zip", b"natives, honest\n", "it is not a zip archive (16 bytes)"),
        ]
        for case, content, reason in cases:
            with self.subTest(case):
                output = self.run_with_archive(content)
                lines = [line for line in output.splitlines() if WARNING in line]
                self.assertEqual(len(lines), 1, output)
                self.assertIn(WARNING + reason + ". Lua resources load their natives from the natives files instead.",
                              lines[0])

    def test_an_intact_archive_draws_no_warning(self):
        output = self.run_with_archive(self.intact)
        self.assertNotIn("natives archive", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
