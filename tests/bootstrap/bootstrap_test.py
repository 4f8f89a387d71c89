#!/usr/bin/env python3
"""Server bootstrap end to end.

Runs the real QuovanServer from a scratch folder that holds hard links to the
built binaries plus a probe component, which prints the instance's settings
when the instance is created and after the full configuration pass. Every
server gets its own working folder with the configuration files of its test.
"""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase  # noqa: E402

BIN_DIR = sys.argv[1]
PROBE = sys.argv[2]
CONFIGURED = "configured done"
MONITOR_BANNER_LINE = "The administration mode: the administration resource"


class BootstrapTest(ServerTestCase):
    bin_dir = BIN_DIR
    probes = {"bootprobe": PROBE}
    scratch_prefix = "quovan-bootstrap-"

    def start(self, args, files=None, stdin=subprocess.DEVNULL, variables=()):
        for name, text in (files or {}).items():
            with open(os.path.join(self.cwd, name), "w") as f:
                f.write(text)
        env = dict(os.environ, QUOVAN_PROBE_VARIABLES=",".join(variables))
        server = Server(self.binary, args, self.cwd, stdin=stdin, env=env)
        self.servers.append(server)
        return server

    def run_server(self, args, files=None, variables=()):
        return self.start(args, files, variables=variables).finish()

    def run_until_configured(self, args, files=None, variables=()):
        """Runs a server through its full pass, then stops it with SIGINT."""
        server = self.start(args, files, variables=variables)
        self.assertTrue(server.wait_for_output(CONFIGURED), server.output)
        server.signal(signal.SIGINT)
        return server.finish()

    def probe(self, output, stage, name):
        """The probe's view of a variable: (instance value, default value)."""
        prefix = f"{stage} {name} instance="
        for line in output.splitlines():
            at = line.find(prefix)
            if at >= 0:
                instance, default = line[at + len(prefix):].split(" default=")
                return instance, default.strip()
        self.fail(f"the probe did not report {name} at {stage}:\n{output}")

    # --- launcher ---------------------------------------------------------

    def test_version_switches_print_the_banner_and_exit_1(self):
        for switch in ("--version", "-V"):
            with self.subTest(switch=switch):
                code, output = self.run_server([switch])
                self.assertEqual(code, 1)
                self.assertTrue(output.startswith(
                    "Quovan Platform Server (QuovanServer) master SERVER v1.0.0.650 linux64\nBuild date: "), output)
                self.assertNotIn("Usage:", output)

    def test_help_switches_print_the_usage_and_exit_1(self):
        for switch in ("--help", "-?"):
            with self.subTest(switch=switch):
                code, output = self.run_server([switch])
                self.assertEqual(code, 1)
                self.assertTrue(output.startswith(f"Usage:\n\n\t{self.binary} <+startupargs>\n\n"), output)
                self.assertTrue(output.endswith("Now... go make something great.\n"), output)

    def run_monitor(self, args):
        """Starts the monitor mode, waits for the shipped `monitor` to report,
        then ends it with SIGTERM. Its pages listen nowhere, so that
        monitors of tests that run at once do not share a port."""
        server = self.start(["+set", "monitor_endpoint", ""] + args)
        self.assertTrue(server.wait_for_output("to make the first one."), server.output)
        server.process.send_signal(signal.SIGTERM)
        return server.finish()

    def test_version_with_start_node_is_left_to_node(self):
        # "--start-node" runs the process as Node.js, which answers
        # "--version" with its own version instead of the server's banner.
        code, output = self.run_server(["--version", "--start-node"])
        self.assertEqual(code, 0, output)
        self.assertNotIn("Quovan Platform Server (QuovanServer)", output)
        self.assertRegex(output, r"^v18\.\d+\.\d+\n$")

    def test_mode_choice(self):
        # Without "+exec" (in that letter case) the monitor mode starts; a
        # "-kydk" anywhere picks the development-kit mode, which refuses a
        # line that does not begin with it.
        for args in (["+EXEC", "t.cfg"], []):
            with self.subTest(args=args):
                code, output = self.run_monitor(args)
                self.assertEqual(code, 128 + signal.SIGTERM, output)
                self.assertIn(MONITOR_BANNER_LINE, output)
                self.assertNotIn("Unknown component", output)
        for args in (["+exec", "t.cfg", "-kydk"], ["+set", "name", "a-kydk-b", "+exec", "t.cfg"]):
            with self.subTest(args=args):
                code, output = self.run_server(args)
                self.assertEqual(code, 1)
                self.assertNotIn("Unknown component", output)
                self.assertIn("Development-kit mode refused its command line: -kydk must be the first argument", output)

    # --- configuration and quit -------------------------------------------

    def test_quit_in_configuration_stops_with_its_reason(self):
        code, output = self.run_server(["+set", "sv_hostname", "x", "+exec", "t.cfg"],
                                       {"t.cfg": 'set a 1\nquit "done"\n'}, variables=["sv_hostname"])
        self.assertEqual(code, 1, output)
        self.assertIn("-> Quitting: done", output)
        self.assertIn("quit requested: done", output)
        self.assertEqual(self.probe(output, "create", "sv_hostname"), ('"x"', "-"))

    def test_quit_without_reason_names_the_command(self):
        code, output = self.run_server(["+exec", "t.cfg"], {"t.cfg": "quit\n"})
        self.assertEqual(code, 1, output)
        self.assertIn("-> Quitting: Quit command executed.", output)

    def test_missing_configuration_file_is_reported_once(self):
        # The first pass reads the files for their settings only; the full
        # pass reports what is missing.
        code, output = self.run_server(["+exec", "missing.cfg", "+exec", "q.cfg"], {"q.cfg": "quit\n"})
        self.assertEqual(code, 1, output)
        self.assertEqual(output.count("No such config file: missing.cfg"), 1, output)

    def test_missing_at_file_is_reported_only_by_the_full_pass(self):
        code, output = self.run_server(["+exec", "@missing.cfg", "+exec", "q.cfg"], {"q.cfg": "quit\n"})
        self.assertEqual(code, 1, output)
        self.assertEqual(output.count("No such config file: @missing.cfg"), 1, output)

    def test_injected_quote_cannot_add_a_command(self):
        code, output = self.run_server(["+set", "sv_hostname", 'x" "+quit', "+exec", "q.cfg"],
                                       {"q.cfg": 'quit "from file"\n'}, variables=["sv_hostname"])
        self.assertEqual(code, 1, output)
        self.assertIn("-> Quitting: from file", output)
        self.assertNotIn("Quit command executed.", output)
        self.assertEqual(self.probe(output, "create", "sv_hostname")[0], '"x" "+quit"')

    # --- the first pass ---------------------------------------------------

    def test_game_name_reaches_the_default_context_before_subsystems_attach(self):
        code, output = self.run_server(["+set", "gamename", "rdr3", "+set", "sv_hostname", "h", "+exec", "q.cfg"],
                                       {"q.cfg": "quit\n"}, variables=["gamename", "sv_hostname"])
        self.assertEqual(code, 1, output)
        self.assertEqual(self.probe(output, "create", "gamename"), ('"rdr3"', '"rdr3"'))
        self.assertEqual(self.probe(output, "create", "sv_hostname"), ('"h"', "-"))

    def test_set_reaches_a_process_wide_variable(self):
        code, output = self.run_server(["+set", "developer", "2", "+exec", "q.cfg"],
                                       {"q.cfg": "quit\n"}, variables=["developer"])
        self.assertEqual(code, 1, output)
        self.assertEqual(self.probe(output, "create", "developer"), ('"2"', '"2"'))

    def test_set_keeps_an_empty_value_and_the_command_after_it(self):
        code, output = self.run_server(["+set", "sv_hostname", "", "+exec", "q.cfg"],
                                       {"q.cfg": 'quit "from file"\n'}, variables=["sv_hostname"])
        self.assertEqual(code, 1, output)
        self.assertIn("-> Quitting: from file", output)
        self.assertEqual(self.probe(output, "create", "sv_hostname"), ('""', "-"))

    def test_first_pass_applies_settings_from_files(self):
        files = {
            "a.cfg": "set fromfile yes\ntandem on\nnetlib\nsets announced 1\nexec b.cfg\nset order a\n",
            "b.cfg": "set order b\n",
        }
        code, output = self.run_until_configured(["+exec", "a.cfg"], files,
                                                 variables=["fromfile", "tandem", "netlib", "announced", "order"])
        self.assertEqual(code, 1, output)
        self.assertEqual(self.probe(output, "create", "fromfile"), ('"yes"', '"yes"'))
        # A start-up setting with an argument is applied before any variable exists; without one it is not.
        self.assertEqual(self.probe(output, "create", "tandem"), ('"on"', '"on"'))
        self.assertEqual(self.probe(output, "create", "netlib"), ("-", "-"))
        # Server-information settings wait for the full pass.
        self.assertEqual(self.probe(output, "create", "announced"), ("-", "-"))
        self.assertEqual(self.probe(output, "configured", "announced")[0], '"1"')
        # The first pass runs a nested file after the file that named it; the full pass runs it in place.
        self.assertEqual(self.probe(output, "create", "order")[0], '"b"')
        self.assertEqual(self.probe(output, "configured", "order")[0], '"a"')

    def test_first_pass_sets_a_known_variable_by_its_own_name(self):
        code, output = self.run_server(["+set", "sv_hostname", "h", "+exec", "v.cfg"],
                                       {"v.cfg": 'sv_hostname "x"\nquit\n'}, variables=["sv_hostname"])
        self.assertEqual(code, 1, output)
        self.assertEqual(self.probe(output, "create", "sv_hostname"), ('"x"', "-"))
        self.assertNotIn("No such command", output)

    def test_root_path_is_the_working_folder(self):
        code, output = self.run_server(["+exec", "q.cfg"], {"q.cfg": "quit\n"})
        self.assertEqual(code, 1, output)
        self.assertIn(f"root {os.path.realpath(self.cwd)}\n", output)

    def test_administration_mode_setting_starts_the_monitor_resource_whatever_its_value(self):
        code, output = self.run_server(["+set", "CastellanServerMode", "0", "+exec", "q.cfg"], {"q.cfg": "quit\n"})
        self.assertEqual(code, 1, output)
        # No resource of that name was found in the (absent) resources folder.
        self.assertIn("Couldn't find resource monitor.", output)

    # --- saved settings ---------------------------------------------------

    def saved_settings(self, containing=None, timeout=10.0):
        """The saved settings file once it holds the text (None: as it is)."""
        path = os.path.join(self.cwd, "saved-settings.cfg")
        deadline = time.monotonic() + timeout
        while True:
            text = ""
            if os.path.exists(path):
                with open(path, newline="") as f:
                    text = f.read()
            if containing is None or containing in text or time.monotonic() > deadline:
                return text
            time.sleep(0.05)

    def test_saved_settings_persist_across_restarts(self):
        names = ["kept", "typed_last", "plain"]
        files = {"t.cfg": "set a 1\n"}
        # Saved while the server runs: a crash afterwards loses nothing.
        server = self.start(["+exec", "t.cfg"], files, stdin=subprocess.PIPE, variables=names)
        self.assertTrue(server.wait_for_output(CONFIGURED), server.output)
        server.send('seta kept "two words; quit"')
        server.send('set plain "not saved"')
        saved = self.saved_settings(containing="kept")
        self.assertTrue(saved.startswith("// generated by Halvard\r\n"), saved)
        self.assertIn("kept", saved)
        self.assertNotIn("plain", saved)
        server.kill()

        # The next start has it from its first pass on; a setting made just
        # before quit is saved too.
        server = self.start(["+exec", "t.cfg"], files, stdin=subprocess.PIPE, variables=names)
        self.assertTrue(server.wait_for_output(CONFIGURED), server.output)
        output = server.output
        self.assertEqual(self.probe(output, "create", "kept")[0], '"two words; quit"', output)
        self.assertEqual(self.probe(output, "configured", "kept")[0], '"two words; quit"', output)
        self.assertEqual(self.probe(output, "configured", "plain")[0], "-", output)
        self.assertNotIn("-> Quitting", output)
        server.send("seta typed_last yes")
        server.send("quit")
        self.assertEqual(server.finish()[0], 1)
        self.assertIn("typed_last", self.saved_settings())

        # The operator's own files still have the last word.
        files["t.cfg"] = "set kept mine\n"
        code, output = self.run_until_configured(["+exec", "t.cfg"], files, variables=names)
        self.assertEqual(code, 1, output)
        self.assertEqual(self.probe(output, "configured", "kept")[0], '"mine"', output)
        self.assertEqual(self.probe(output, "configured", "typed_last")[0], '"yes"', output)

    def test_saved_settings_are_readable_by_their_owner_alone(self):
        # Saved by an older server, open to everyone: the password is saved
        # again where only the server's own user can read it.
        path = os.path.join(self.cwd, "saved-settings.cfg")
        with open(path, "w", newline="") as f:
            f.write('// generated by Halvard\r\nseta rcon_password "old"\r\n')
        os.chmod(path, 0o644)
        server = self.start(["+exec", "t.cfg"], {"t.cfg": "set a 1\n"}, stdin=subprocess.PIPE)
        self.assertTrue(server.wait_for_output(CONFIGURED), server.output)
        # The save at the start already mends it, keeping what it holds.
        deadline = time.monotonic() + 10
        while os.stat(path).st_mode & 0o7777 != 0o600 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(os.stat(path).st_mode & 0o7777, 0o600)
        self.assertIn("old", self.saved_settings())
        server.send('seta rcon_password "hunter2"')
        saved = self.saved_settings(containing="hunter2")
        self.assertTrue(saved.startswith("// generated by Halvard\r\n"), saved)
        self.assertIn("hunter2", saved)
        self.assertEqual(os.stat(path).st_mode & 0o7777, 0o600)
        self.assertFalse(os.path.lexists(path + ".new"))
        server.send("quit")
        self.assertEqual(server.finish()[0], 1)
        self.assertEqual(os.stat(path).st_mode & 0o7777, 0o600)

    # --- stopping ---------------------------------------------------------

    def test_signals_quit_with_their_reasons(self):
        for sig, reason in ((signal.SIGINT, "SIGINT received"), (signal.SIGHUP, "SIGHUP received")):
            with self.subTest(signal=sig):
                server = self.start(["+exec", "t.cfg"], {"t.cfg": "set a 1\n"})
                self.assertTrue(server.wait_for_output(CONFIGURED), server.output)
                server.signal(sig)
                code, output = server.finish()
                self.assertEqual(code, 1, output)
                self.assertIn(f"-> Quitting: {reason}", output)

    def test_closed_standard_input_does_not_stop_the_server(self):
        server = self.start(["+exec", "t.cfg"], {"t.cfg": "set a 1\n"}, stdin=subprocess.DEVNULL)
        self.assertTrue(server.wait_for_output(CONFIGURED), server.output)
        time.sleep(1.0)
        self.assertIsNone(server.process.poll(), server.output)
        server.signal(signal.SIGINT)
        self.assertEqual(server.finish()[0], 1)

    def test_typed_quit_stops_the_server(self):
        server = self.start(["+exec", "t.cfg"], {"t.cfg": "set a 1\n"}, stdin=subprocess.PIPE)
        self.assertTrue(server.wait_for_output(CONFIGURED), server.output)
        server.send('quit "typed by the operator"')
        code, output = server.finish()
        self.assertEqual(code, 1, output)
        self.assertIn("-> Quitting: typed by the operator", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
