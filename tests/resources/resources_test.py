#!/usr/bin/env python3
"""Server resources end to end.

Starts the real QuovanServer in a folder holding a resource tree written by
the test, with a probe component that prints every resource start and stop
and, for `probe_mark <text>`, a line that says the commands before it ran.
"""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, copy_sample_data, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
PROBE = sys.argv[2]
DATA_DIR = sys.argv[3]
CONFIGURED = "configured done"

MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\n"

TREE = {
    "resources/[cat]/inner/kymanifest.lua": MANIFEST,
    "resources/oldstyle/__resource.lua": "game 'gta5'\n",
    "resources/dup/kymanifest.lua": MANIFEST,
    "resources/[cat]/dup/kymanifest.lua": MANIFEST,
    "resources/[withmanifest]/kymanifest.lua": MANIFEST,
    "resources/nomanifest/readme.txt": "nothing to run\n",
    "resources/broken/kymanifest.lua": "game 'gta5'\nthis is not lua\n",
    "resources/base/kymanifest.lua": MANIFEST,
    "resources/dependent/kymanifest.lua": MANIFEST + "dependency 'base'\n",
    "resources/needsghost/kymanifest.lua": MANIFEST + "dependency 'ghost'\n",
    "resources/needsbuild/kymanifest.lua": MANIFEST + "dependencies { '/server:9999', '/tandem' }\n",
    "resources/oldgame/kymanifest.lua": MANIFEST + "dependency '/gameBuild:1604'\n",
    "resources/newgame/kymanifest.lua": MANIFEST + "dependency '/gameBuild:2060'\n",
    "elsewhere/outside/kymanifest.lua": MANIFEST,
}

CONFIG = """ensure inner
ensure oldstyle
ensure dependent
ensure needsghost
ensure needsbuild
ensure oldgame
ensure newgame
start ../elsewhere/outside
start {outside}
start nomanifest
"""



class ServerResourcesTest(ServerTestCase):
    bin_dir = BIN_DIR
    probes = {"resourceprobe": PROBE}
    scratch_prefix = "quovan-resources-"

    def start(self, config, tree):
        write_tree(self.cwd, tree)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write(config)
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output(CONFIGURED), server.output)
        return server

    def run_commands(self, server, mark, *commands):
        """Runs typed commands and returns the output they produced."""
        before = len(server.output)
        for command in commands:
            server.send(command)
        server.send(f"probe_mark {mark}")
        self.assertTrue(server.wait_for_output(f"probe mark {mark} "), server.output)
        return server.output[before:]

    def stop(self, server):
        server.signal(signal.SIGINT)
        code, output = server.finish()
        self.assertEqual(code, 1, output)
        return output

    def test_configuration_starts_scanned_resources_and_reports_the_scan(self):
        outside = os.path.join(self.cwd, "elsewhere", "outside")
        server = self.start(CONFIG.format(outside=outside), TREE)
        output = server.output
        resources = os.path.realpath(os.path.join(self.cwd, "resources"))

        # The scan's messages, with their texts.
        for text in [
            "Warning: oldstyle has an outdated manifest (__resource.lua instead of kymanifest.lua)",
            f"Warning: dup exists in more than one place ({resources}/[cat]/dup is used, "
            f"the duplicate is {resources}/dup)",
            "Warning: [withmanifest] is a category, but has a resource manifest "
            "(if this is meant to be a resource, don't use [] around the name)",
            "Warning: nomanifest does not have a resource manifest (kymanifest.lua)",
            f"Error: broken failed to load: Could not parse resource metadata file {resources}/broken/kymanifest.lua:",
        ]:
            self.assertIn(text, output)

        # A resource in a category, one with only __resource.lua, and a dependency before its dependant.
        self.assertIn("probe started inner", output)
        self.assertIn("Started resource inner", output)
        self.assertIn("probe started oldstyle", output)
        self.assertLess(output.index("probe started base"), output.index("probe started dependent"))

        # Failed dependencies and constraints give the resource manager's reasons.
        self.assertIn("Could not find dependency ghost for resource needsghost.", output)
        self.assertIn("Couldn't start resource needsghost.", output)
        self.assertIn("Resource 'needsbuild' can't run:", output)
        self.assertIn("1. server needs to be 9999 or higher", output)
        self.assertIn("2. tandem: Tandem needs to be enabled", output)
        self.assertNotIn("probe started needsbuild", output)
        # The default enforced game build is 1604.
        self.assertIn("probe started oldgame", output)
        self.assertIn("Resource 'newgame' can't run:", output)
        self.assertIn("1. gameBuild(2060): sv_enforceGameBuild needs to be at least 2060 (current is 1604)", output)
        self.assertNotIn("probe started newgame", output)

        # Names are looked up among scanned resources: a path starts nothing.
        self.assertIn("Couldn't find resource ../elsewhere/outside.", output)
        self.assertIn(f"Couldn't find resource {outside}.", output)
        self.assertIn("Couldn't find resource nomanifest.", output)
        self.assertNotIn("probe started outside", output)

        self.stop(server)

    def test_console_commands_start_stop_restart_and_refresh(self):
        server = self.start("ensure inner\nensure dependent\n", TREE)

        out = self.run_commands(server, "stop", "stop inner")
        self.assertIn("Stopping resource inner", out)
        self.assertIn("probe stopped inner", out)

        out = self.run_commands(server, "start", "start inner", "start inner")
        self.assertEqual(out.count("probe started inner"), 1, out)

        out = self.run_commands(server, "restart", "restart inner")
        self.assertLess(out.index("probe stopped inner"), out.index("probe started inner"))

        out = self.run_commands(server, "ensure", "ensure inner", "ensure oldstyle")
        self.assertLess(out.index("probe stopped inner"), out.index("probe started inner"))
        self.assertIn("probe started oldstyle", out)
        self.assertNotIn("probe stopped oldstyle", out)

        out = self.run_commands(server, "restart-stopped", "stop oldstyle", "restart oldstyle")
        self.assertIn("Can't restart oldstyle: it is not started.", out)
        self.assertEqual(out.count("probe started oldstyle"), 0, out)

        # Restarting a dependency stops what depends on it, says so, and
        # starts it again after the dependency; so does ensure.
        for command in ("restart", "ensure"):
            out = self.run_commands(server, command + "-base", command + " base")
            self.assertIn("Stopping resource dependent: it depends on base.", out)
            self.assertLess(out.index("probe stopped dependent"), out.index("probe stopped base"))
            self.assertLess(out.index("probe started base"), out.index("probe started dependent"))
            self.assertIn("Started resource dependent", out)

        # Stopping a dependency stops what depends on it.
        out = self.run_commands(server, "stop-base", "stop base")
        self.assertIn("probe stopped dependent", out)
        self.assertIn("probe stopped base", out)
        self.assertIn("Stopping resource dependent: it depends on base.", out)

        # A resource added after the start is found by refresh, not before.
        write_tree(self.cwd, {"resources/[new]/fresh/kymanifest.lua": MANIFEST})
        out = self.run_commands(server, "before-refresh", "start fresh")
        self.assertIn("Couldn't find resource fresh.", out)
        out = self.run_commands(server, "refresh", "refresh", "start fresh")
        self.assertIn("Scanned resources: 1 new, 0 changed.", out)
        self.assertIn("probe started fresh", out)

        # A manifest changed on disk is read again by refresh.
        write_tree(self.cwd, {"resources/[cat]/inner/kymanifest.lua": MANIFEST + "description 'changed'\n"})
        out = self.run_commands(server, "refresh-changed", "refresh")
        self.assertIn("Scanned resources: 0 new, 1 changed.", out)

        # The manager ticks on svMain all along.
        ticks = int(out.rsplit("ticks=", 1)[1].split()[0])
        self.assertGreater(ticks, 0)

        # The commands are subject to the access-control lists.
        out = self.run_commands(server, "denied", "add_ace builtin.everyone command.stop deny", "stop inner")
        self.assertIn("Access denied for command stop.", out)
        self.assertNotIn("probe stopped inner", out)

        self.stop(server)

    def test_sample_configuration_ensures_its_sample_resource(self):
        copy_sample_data(DATA_DIR, os.path.join(self.cwd, "data"))
        server = Server(self.binary, ["+exec", "server.cfg"], os.path.join(self.cwd, "data"))
        self.servers.append(server)
        self.assertTrue(server.wait_for_output(CONFIGURED), server.output)
        output = self.stop(server)
        self.assertIn("Started resource hello", output)
        self.assertNotIn("No such command", output)
        # Where no Avahi daemon runs (a test machine), the local-network
        # announcement's one warning is the only one.
        warnings = [line for line in output.splitlines() if "Warning:" in line and
                    "not announced on the local network: no Avahi daemon runs" not in line]
        self.assertEqual(warnings, [], output)
        self.assertNotIn("Error:", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
