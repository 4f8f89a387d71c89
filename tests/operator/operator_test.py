#!/usr/bin/env python3
"""What an operator meets, end to end.

The real QuovanServer runs from a scratch folder and is driven as an operator
drives it: through its standard input console, its configuration files and
manifests, signals, a pseudo-terminal, and a stock ENet player
(tests/support/game_client.py). Covered: the start-up lines and the ready
line, `help` (with the reference's meanings), each configuration and manifest
mistake with its file and line (a byte-order mark is no mistake), a TCP or
UDP port in use, `sv_maxClients` outside what the server admits, `status`
and `clientkick` (console, rcon, and refused to the player) with the join
and drop lines, `list_aces` without repeats, colours and NO_COLOR through a
pipe, a file and a pseudo-terminal, SIGTERM to a main loop a script holds,
the systemd unit's restart policy, and the README's main command ending
with 0 after `quit`. The ban list and the log file have tests of their own.
"""

import os
import pty
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import json
import urllib.request

import msgpack

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, copy_sample_data, free_port, lines_on, wait_for, wait_for_exit, \
    wait_for_tcp_port, write_tree  # noqa: E402
from game_client import GameClient, decode_net_event  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
SOURCE_DIR = sys.argv[3]

SECRET = "operator-secret"
PREFIX = b"\xff\xff\xff\xff"
COLOUR = re.compile(rb"\x1b\[[0-9;]*m")
MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
PROBE = """
AddEventHandler('playerDropped', function(reason) print('dropped', reason) end)
RegisterCommand('hang', function()
	print('hanging now')
	while true do end
end, false)
print('probe ready')
"""
BASE_TREE = {
    "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
    "resources/probe/kymanifest.lua": MANIFEST,
    "resources/probe/server.lua": PROBE,
}


def config(port, extra=""):
    return ('endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\nset sv_secret "%s"\n'
            'set sv_hostname "Ops test"\nset sv_maxClients 7\nensure probe\n' % (port, port, SECRET)) + extra


class OperatorCase(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-operator-"
    scratch_dir = SCRATCH_DIR

    def start(self, text, tree=None, env=None, config_bytes=None):
        files = dict(BASE_TREE)
        files.update(tree or {})
        write_tree(self.cwd, files)
        with open(os.path.join(self.cwd, "server.cfg"), "wb") as f:
            f.write(config_bytes if config_bytes is not None else text.encode())
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE, env=env)
        self.servers.append(server)
        return server

    def raw_output(self, server):
        with server.lock:
            return b"".join(server.chunks)


class StartUpTest(OperatorCase):
    def test_each_listening_endpoint_then_ready(self):
        port = free_port()
        server = self.start(config(port))
        self.assertTrue(server.wait_for_output("is ready"), server.output)
        output = server.output
        tcp = output.index("Listening on TCP 127.0.0.1:%d." % port)
        udp = output.index("Listening on UDP 127.0.0.1:%d." % port)
        ready = output.index("Server Ops test is ready: 7 slots.")
        self.assertLess(max(tcp, udp), ready, output)
        self.assertEqual(output.count("Listening on TCP"), 1, output)
        self.assertNotIn("No TCP endpoint is listening", output)

    def test_help_lists_commands_and_describes_one(self):
        server = self.start(config(free_port()))
        self.assertTrue(server.wait_for_output("is ready"), server.output)
        server.send("help")
        self.assertTrue(server.wait_for_output("  clientkick"), server.output)
        server.send("help sv_maxClients")
        self.assertTrue(server.wait_for_output(' "sv_maxClients" is "7"'), server.output)
        # The meaning is the settings reference's own.
        self.assertTrue(server.wait_for_output(" meaning: player slots: 1 to 128"), server.output)
        server.send("help clientkick")
        self.assertTrue(server.wait_for_output("clientkick: a console command taking any number of arguments."),
                        server.output)
        self.assertTrue(server.wait_for_output(" meaning: clientkick ID [REASON]: drops the player"), server.output)
        # A resource's command reads its own arguments.
        server.send("help hang")
        self.assertTrue(server.wait_for_output("hang: a console command taking any number of arguments."),
                        server.output)
        # Settings the references name exist before their first use.
        for name in ("sv_sessionId", "sv_infoVersion", "sv_returnClientsListInGetStatus", "rateLimiter_getinfo_rate"):
            server.send("help " + name)
            self.assertTrue(server.wait_for_output(' "%s" is "' % name), server.output)
        server.send("help no_such_name")
        self.assertTrue(server.wait_for_output("No command or setting is named no_such_name."), server.output)
        server.send("cmdlist")
        self.assertTrue(server.wait_for_output("sv_maxClients = 7"), server.output)
        listing = [line for line in lines_on(server.output, "cmd") if line.startswith("  ")]
        self.assertIn("  status", listing)
        self.assertIn("  quit", listing)
        # Settings are cmdlist's business.
        self.assertNotIn("  sv_hostname", listing)

    def test_default_access_entries_are_listed_once(self):
        server = self.start(config(free_port()))
        self.assertTrue(server.wait_for_output("is ready"), server.output)
        server.send("list_aces")
        self.assertTrue(server.wait_for_output("system.console -> webadmin = ALLOW"), server.output)
        aces = lines_on(server.output, "security")
        self.assertEqual(aces.count("system.console -> command = ALLOW"), 1, aces)
        self.assertEqual(aces.count("system.extConsole -> command.quit = ALLOW"), 1, aces)
        self.assertEqual(len(aces), len(set(aces)), aces)


class MistakeTest(OperatorCase):
    def test_each_mistake_is_named_once_with_file_and_line(self):
        port = free_port()
        tree = {
            "resources/typo/kymanifest.lua": "\ufeffky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\n"
                                             "server_scrpt 'server.lua'\nserver_script 'missing.lua'\n"
                                             "server_script 'present.lua'\nauthors 'someone'\n",
            "resources/typo/present.lua": "print('typo resource runs')\n",
            "extra.cfg": "set sv_maxClients 9x\nunknown_in_extra\n",
        }
        text = ("set sv_hostname \"Bom first\"\n"                 # 1: after a byte-order mark
                "set sv_maxClients abc\n"                         # 2
                "set sv_projectName \"unterminated\n"              # 3
                "endpoint_add_tcp \"127.0.0.1:99999\"\n"          # 4
                "no_such_command 1\n"                             # 5
                "exec missing.cfg\n"                              # 6
                "exec extra.cfg\n"                                # 7
                "ensure typo\n"                                   # 8
                "endpoint_add_tcp \"127.0.0.1:3121O\"\n"          # 9
                "endpoint_add_udp \"0.0.0.0:notaport\"\n"         # 10
                "set sv_lan on\n"                                 # 11
                "set net_tcpConnLimit 1.5\n"                      # 12
                "set sv_maxClient 10\n"                           # 13
                "ensure missingres\n"                             # 14
                "sets sv_enforceGameBuild 2189\n"                 # 15
                + config(port).replace('set sv_hostname "Ops test"\n', "").replace("set sv_maxClients 7\n", ""))
        server = self.start(None, tree, config_bytes=b"\xef\xbb\xbf" + text.encode())
        self.assertTrue(server.wait_for_output("is ready"), server.output)
        self.assertTrue(server.wait_for_output("typo resource runs"), server.output)
        output = server.output
        expected = [
            'Warning: server.cfg:2: sv_maxClients takes a value of type int, not "abc"; it keeps',
            'Warning: server.cfg:3: A closing double quote is missing in: set sv_projectName "unterminated',
            'Error: server.cfg:4: Could not read the TCP endpoint "127.0.0.1:99999": expected an address and '
            'port such as 0.0.0.0:30120 or [::]:30120, with a port from 1 to 65535.',
            "server.cfg:5: No such command no_such_command.",
            "server.cfg:6: No such config file: missing.cfg",
            # A word alone on a line may be all a file holds (a token): it
            # is named by its place only.
            "extra.cfg:2: No such command (the line is not shown: an executed file may hold anything).",
            "typo/kymanifest.lua:4: unknown directive server_scrpt: did you mean server_script?",
            "typo/kymanifest.lua:5: server_script 'missing.lua' of resource typo names no file",
            # A number followed by text reads as the number, as the
            # console's conversions always have, and says so.
            'Warning: extra.cfg:1: sv_maxClients takes a value of type int: "9x" is read as "9"',
            'Error: server.cfg:9: Could not read the TCP endpoint "127.0.0.1:3121O": expected an address and port '
            'such as 0.0.0.0:30120 or [::]:30120, with a port from 1 to 65535.',
            'Error: server.cfg:10: Could not read the UDP endpoint "0.0.0.0:notaport": expected an address and port '
            'such as 0.0.0.0:30120 or [::]:30120, with a port from 1 to 65535.',
            'Warning: server.cfg:11: sv_lan takes a value of type bool: "on" is read as "false"',
            'Warning: server.cfg:12: net_tcpConnLimit takes a value of type int: "1.5" is read as "1"',
            "Warning: server.cfg:13: No setting is named sv_maxClient: it is kept as a new setting that nothing "
            "reads. Did you mean sv_maxClients?",
            "Warning: server.cfg:14: Couldn't find resource missingres.",
            # Read only: the first reading of the configuration gave it its
            # value, and a server-information line is not part of that.
            "Warning: server.cfg:15: 'sv_enforceGameBuild' is read only and keeps \"1604\": \"2189\" is not taken.",
        ]
        for text in expected:
            self.assertEqual(output.count(text), 1, "%r in\n%s" % (text, output))
        self.assertIn("Server Bom first is ready: 9 slots.", output)
        self.assertNotIn("Listening on TCP 127.0.0.1:3121.", output)
        # Typed once the server runs, a read-only setting says why it keeps
        # its value.
        server.send("set sv_enforceGameBuild 2000")
        self.assertTrue(server.wait_for_output("Warning: 'sv_enforceGameBuild' is read only. Try using `+set` in "
                                               "the command line."), server.output)
        self.assertNotIn("No such command \ufeff", output)
        self.assertNotIn("No such command \u00ef", output)
        self.assertNotIn("unknown directive authors", output)
        self.assertNotIn("present.lua' of resource", output)

    def test_a_taken_tcp_port_is_an_error_naming_the_address(self):
        port = free_port()
        taken = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        taken.bind(("127.0.0.1", port))
        taken.listen(1)
        self.addCleanup(taken.close)
        # The UDP side of the same port is free, so the server runs on.
        server = self.start(config(port))
        self.assertTrue(server.wait_for_output("is ready"), server.output)
        output = server.output
        self.assertIn("Error: server.cfg:1: Could not listen on TCP 127.0.0.1:%d: address already in use "
                      "(EADDRINUSE)." % port, output)
        self.assertEqual(output.count("Error: No TCP endpoint is listening"), 1, output)
        self.assertIn("Listening on UDP 127.0.0.1:%d." % port, output)
        self.assertNotIn("Listening on TCP", output)


    def test_a_taken_udp_port_ends_the_start_naming_the_line(self):
        port = free_port()
        taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        taken.bind(("127.0.0.1", port))
        self.addCleanup(taken.close)
        server = self.start(config(port))
        code, output = server.finish(60)
        self.assertEqual(code, 1, output)
        self.assertIn("Fatal Error: server.cfg:2: Could not bind on 127.0.0.1:%d - is this address valid and not "
                      "already in use?" % port, output)


class SlotsTest(OperatorCase):
    def advertised(self, port):
        querier = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(querier.close)
        querier.settimeout(10)
        querier.sendto(PREFIX + b"getinfo x", ("127.0.0.1", port))
        answer, _ = querier.recvfrom(65536)
        fields = answer[len(PREFIX):].decode().split("\n", 1)[1].split("\\")[1:]
        info = dict(zip(fields[0::2], fields[1::2]))
        base = "http://127.0.0.1:%d" % port
        with urllib.request.urlopen(base + "/info.json", timeout=10) as reply:
            vars_ = json.loads(reply.read())["vars"]
        with urllib.request.urlopen(base + "/dynamic.json", timeout=10) as reply:
            dynamic = json.loads(reply.read())
        return info["sv_maxclients"], vars_["sv_maxClients"], dynamic["sv_maxclients"]

    def test_slots_the_server_cannot_admit_are_refused_and_what_it_admits_is_advertised(self):
        cases = (("200", "Warning: server.cfg:5: Value out of range (200) - should be at most 128", "48"),
                 ("-5", "Warning: server.cfg:5: Value out of range (-5) - should be at least 1", "48"),
                 ("128", None, "128"))
        for value, warning, slots in cases:
            with self.subTest(value=value):
                self.cwd = tempfile.mkdtemp(dir=self.root)
                port = free_port()
                server = self.start(config(port).replace("set sv_maxClients 7\n", "set sv_maxClients %s\n" % value))
                self.assertTrue(server.wait_for_output("is ready"), server.output)
                self.assertIn("Server Ops test is ready: %s slots." % slots, server.output)
                if warning:
                    self.assertEqual(server.output.count(warning), 1, server.output)
                self.assertTrue(wait_for_tcp_port(port), server.output)
                self.assertEqual(self.advertised(port), (slots, slots, slots))
                server.kill()


class PlayersTest(OperatorCase):
    def test_status_and_clientkick(self):
        port = free_port()
        server = self.start(config(port, 'set rcon_password "pw"\n'))
        self.assertTrue(server.wait_for_output("probe ready"), server.output)
        self.assertTrue(wait_for_tcp_port(port), server.output)
        server.send("status")
        self.assertTrue(server.wait_for_output("No players are connected."), server.output)

        client = GameClient(port, port, SECRET, "4400001", "ann", b"").connect()
        self.addCleanup(client.close)
        server.send("status")
        self.assertTrue(server.wait_for_output("1 player."), server.output)
        rows = [line.split() for line in lines_on(server.output, "cmd") if line.split()[:2] == [str(client.net_id), "ann"]]
        self.assertEqual(len(rows), 1, server.output)
        net_id, name, endpoint, ping, online = rows[0]
        self.assertTrue(endpoint.startswith("127.0.0.1:"), rows)
        self.assertGreaterEqual(int(ping), 0)
        self.assertRegex(online, r"^\d+:\d\d:\d\d$")

        # rcon acts as the console; the player is no operator.
        querier = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(querier.close)
        querier.settimeout(10)
        querier.sendto(PREFIX + b"rcon pw status", ("127.0.0.1", port))
        answer, _ = querier.recvfrom(65536)
        self.assertIn(b" ann ", answer)
        client.send("msgServerCommand", len(b"status").to_bytes(2, "little") + b"status" + b"\0\0\0\0")
        packet = client.wait_for_message("msgNetEvent")
        self.assertIsNotNone(packet, server.output)
        name, arguments = decode_net_event(packet)
        self.assertEqual(msgpack.unpackb(arguments), ["Access denied for command status.\n"])

        server.send("clientkick 999 nobody")
        self.assertTrue(server.wait_for_output("No player has the id 999"), server.output)
        # The rest of the line is the reason, quoted or not.
        server.send("clientkick %d two words" % client.net_id)
        self.assertTrue(server.wait_for_output("dropped\ttwo words"), server.output)
        self.assertTrue(client.wait_for_disconnect(), server.output)
        server.send("status")
        self.assertTrue(wait_for(lambda: server.output.count("No players are connected.") == 2), server.output)

        # Without a reason the player is told who kicked it.
        other = GameClient(port, port, SECRET, "4400002", "bob", b"").connect()
        self.addCleanup(other.close)
        server.send('clientkick %d "bye now"' % other.net_id)
        self.assertTrue(server.wait_for_output("dropped\tbye now"), server.output)
        third = GameClient(port, port, SECRET, "4400003", "cy", b"").connect()
        self.addCleanup(third.close)
        server.send("clientkick %d" % third.net_id)
        self.assertTrue(server.wait_for_output("dropped\tKicked by the server's operator."), server.output)
        self.assertTrue(third.wait_for_disconnect(), server.output)

        # One line for each join and each drop.
        lines = lines_on(server.output, "players")
        self.assertIn("Player bob (id %d) joined from 127.0.0.1:" % other.net_id, "\n".join(lines))
        self.assertIn("Player ann (id %d) left: two words" % client.net_id, lines)
        self.assertIn("Player bob (id %d) left: bye now" % other.net_id, lines)
        self.assertIn("Player cy (id %d) left: Kicked by the server's operator." % third.net_id, lines)
        joins = [line for line in lines if " joined from 127.0.0.1:" in line]
        self.assertEqual(len(joins), 3, lines)


class ColourTest(OperatorCase):
    def env(self, no_color):
        env = dict(os.environ)
        env.pop("NO_COLOR", None)
        if no_color:
            env["NO_COLOR"] = "1"
        return env

    def test_pipe_keeps_colours_unless_no_color(self):
        for no_color in (False, True):
            with self.subTest(no_color=no_color):
                self.cwd = tempfile.mkdtemp(dir=self.root)
                server = self.start(config(free_port()), env=self.env(no_color))
                self.assertTrue(server.wait_for_output("is ready"), server.output)
                raw = self.raw_output(server)
                self.assertEqual(COLOUR.search(raw) is None, no_color, raw[:400])
                server.kill()

    def test_file_has_no_colours_with_no_color(self):
        with open(os.path.join(self.cwd, "console.log"), "wb") as log:
            write_tree(self.cwd, BASE_TREE)
            with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
                f.write(config(free_port(), "wait 3000\nquit\n"))
            process = subprocess.Popen([self.binary, "+exec", "server.cfg"], cwd=self.cwd, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, env=self.env(True))
            code = wait_for_exit(process, 60, lambda: "")
        with open(os.path.join(self.cwd, "console.log"), "rb") as log:
            raw = log.read()
        self.assertEqual(code, 1, raw[-2000:])
        self.assertIn(b"Quitting", raw)
        self.assertIsNone(COLOUR.search(raw), raw[:400])

    def test_terminal_has_no_colours_with_no_color(self):
        write_tree(self.cwd, BASE_TREE)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write(config(free_port()))
        master, slave = pty.openpty()
        process = subprocess.Popen([self.binary, "+exec", "server.cfg"], cwd=self.cwd, stdin=slave, stdout=slave,
                                   stderr=slave, start_new_session=True, env=self.env(True))
        os.close(slave)
        chunks = []
        try:
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and b"is ready" not in b"".join(chunks):
                import select
                if select.select([master], [], [], 0.1)[0]:
                    try:
                        chunks.append(os.read(master, 4096))
                    except OSError:
                        break
            raw = b"".join(chunks)
            self.assertIn(b"is ready", raw)
            self.assertIsNone(COLOUR.search(raw), raw[:400])
        finally:
            if process.poll() is None:
                process.kill()
            process.wait()
            os.close(master)


class HungLoopTest(OperatorCase):
    def hung_server(self):
        # A file where the dump folder should be: no live dump can be
        # written, and the dump server must say so.
        server = self.start(config(free_port()), tree={"crashes": "not a folder\n"})
        self.assertTrue(server.wait_for_output("is ready"), server.output)
        server.send("hang")
        self.assertTrue(server.wait_for_output("hanging now"), server.output)
        return server

    def test_sigterm_the_main_loop_does_not_take_ends_the_process(self):
        server = self.hung_server()
        started = time.monotonic()
        server.signal(signal.SIGTERM)
        code, output = server.finish(60)
        self.assertEqual(code, 1, output)
        self.assertGreaterEqual(time.monotonic() - started, 9.5, output)
        self.assertIn("Error: The main loop did not take SIGTERM within 10 seconds: ending the process", output)
        self.assertIn("svMain watchdog stack:", output)
        self.assertRegex(output, r"Could not write a live dump to \S*crashes/livedump-\d+\.dmp: could not create "
                                 r"\S*livedump-\d+\.dmp\.part: Not a directory")

    def test_second_sigterm_ends_the_process_at_once(self):
        server = self.hung_server()
        server.signal(signal.SIGTERM)
        # Two signals sent at once may arrive as one; the second goes once
        # the first has been seen.
        self.assertTrue(server.wait_for_output("SIGTERM received: stopping"), server.output)
        server.process.send_signal(signal.SIGTERM)
        code, output = server.finish(30)
        self.assertEqual(code, 1, output)
        self.assertIn("Error: A second SIGTERM arrived: ending the process", output)


def unit_settings(text):
    """{section: {key: value}} of a systemd unit, comments left out."""
    sections, section = {}, None
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            section = sections.setdefault(line.strip("[]"), {})
        else:
            key, value = line.split("=", 1)
            section[key] = value
    return sections


class ServiceUnitTest(unittest.TestCase):
    def test_unit_restarts_whatever_the_status_and_verifies(self):
        with open(os.path.join(SOURCE_DIR, "packaging", "debian", "quovan-server.service")) as f:
            unit = f.read()
        settings = unit_settings(unit)
        service = settings["Service"]
        # Every stop and every fatal error exits with 1: only a restart
        # whatever the status brings back a server that failed.
        self.assertEqual(service["Restart"], "always")
        self.assertGreater(int(service["RestartSec"]), 0)
        self.assertEqual(service["SuccessExitStatus"], "1")
        self.assertEqual(service["Environment"], "NO_COLOR=1")
        self.assertGreater(int(settings["Unit"]["StartLimitIntervalSec"]), 0)
        self.assertGreater(int(settings["Unit"]["StartLimitBurst"]), 0)
        # tools/install-deps.sh installs systemd-analyze.
        self.assertIsNotNone(shutil.which("systemd-analyze"), "systemd-analyze is missing: run tools/install-deps.sh")
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, True)
        # verify checks that the program and its manual page exist: point it
        # at the build's program and the package's page.
        path = os.path.join(folder, "quovan-server.service")
        with open(path, "w") as f:
            f.write(unit.replace("/usr/bin/quovan-server", os.path.join(os.path.abspath(BIN_DIR), "QuovanServer")))
        pages = os.path.join(folder, "man", "man1")
        os.makedirs(pages)
        shutil.copy(os.path.join(SOURCE_DIR, "packaging", "debian", "quovan-server.1"), pages)
        done = subprocess.run(["systemd-analyze", "verify", path], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, MANPATH=os.path.join(folder, "man")))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stderr.strip(), "", done.stderr)


class RunScriptTest(unittest.TestCase):
    """tools/run-server.sh, the README's main command (`make run`): the
    server exits with 1 after a requested stop and after a fatal error; the
    script reports the stop and exits with 0, or passes the failure on."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quovan-run-", dir=SCRATCH_DIR)
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.data = os.path.join(self.folder, "data")
        self.port = copy_sample_data(os.path.join(SOURCE_DIR, "data"), self.data)

    def run_script(self):
        build = os.path.dirname(os.path.abspath(BIN_DIR))
        server = Server("bash", [os.path.join(SOURCE_DIR, "tools", "run-server.sh"), build, self.data], self.folder,
                        stdin=subprocess.PIPE)
        self.addCleanup(server.kill)
        return server

    def test_quit_ends_it_with_status_0(self):
        server = self.run_script()
        self.assertTrue(server.wait_for_output("is ready", 60), server.output)
        server.send("quit")
        code, output = server.finish(60)
        self.assertEqual(code, 0, output)
        self.assertIn("The server stopped: Quit command executed.", output)

    def test_a_fatal_error_ends_it_with_the_servers_status(self):
        taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        taken.bind(("127.0.0.1", self.port))
        self.addCleanup(taken.close)
        server = self.run_script()
        code, output = server.finish(60)
        self.assertEqual(code, 1, output)
        self.assertIn("Could not bind on 127.0.0.1:%d" % self.port, output)
        self.assertIn("The server ended with status 1 without a requested stop.", output)
        self.assertNotIn("The server stopped", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
