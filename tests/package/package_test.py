#!/usr/bin/env python3
"""The Debian package, as an operator meets it.

`make deb`'s script packs the build tree with Debian's tools, and lintian
finds no error in the package. The package is laid out as an operator
expects (the program in /usr/lib/quovan-server, the command on the PATH,
the configuration a conffile, the units), every binary in it finds its
libraries through $ORIGIN, and both units verify and are sandboxed within
an exposure of 3.0. Extracted into a scratch root with dpkg-deb, the server
runs from a copy of the state layout the package's postinst makes, as an
unprivileged user, with Lua, JavaScript and .NET resources, until it is
ready and a stock ENet player has joined.

    package_test.py SOURCE_DIR BUILD_DIR SCRATCH_DIR
"""

import glob
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, compile_dotnet, free_port  # noqa: E402
from game_client import GameClient  # noqa: E402
from runpaths_test import elf_files, search_paths  # noqa: E402

SOURCE_DIR = os.path.abspath(sys.argv[1])
BUILD_DIR = os.path.abspath(sys.argv[2])
SCRATCH_DIR = os.path.abspath(sys.argv[3])
UNITS = ("quovan-server.service", "quovan-server-monitor.service")
MOST_EXPOSURE = 3.0
SECRET = "package-secret"

JS_RESOURCE = {
    "kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'main.js'\n",
    "main.js": "console.log('javascript resource runs', typeof require('fs').readFileSync);\n",
}
DOTNET_SOURCE = r"""
using Halvard.Core;

public class Packaged : BaseScript
{
    public Packaged()
    {
        Print("dotnet resource runs");
    }
}
"""


def link_dependencies(tree):
    """The package's links into the packages it depends on (Mono's
    assemblies and libraries) are relative, as Debian wants them, so in the
    scratch root they lead to where those packages would be: each is made a
    link to the system's own file there."""
    for folder, folders, files in os.walk(tree):
        for name in folders + files:
            path = os.path.join(folder, name)
            if not os.path.islink(path) or os.path.exists(path):
                continue
            target = os.path.normpath(os.path.join(folder, os.readlink(path)))
            system = "/" + os.path.relpath(target, tree)
            if target.startswith(tree + os.sep) and os.path.exists(system):
                os.makedirs(os.path.dirname(target), exist_ok=True)
                os.symlink(system, target)


def descendants(pid):
    """Every process below pid: the children each of its threads started."""
    children = []
    for listing in glob.glob("/proc/%d/task/*/children" % pid):
        try:
            with open(listing) as f:
                children += [int(child) for child in f.read().split()]
        except FileNotFoundError:
            pass
    return [found for child in children for found in [child] + descendants(child)]


def kill_descendants(pid):
    for child in descendants(pid):
        try:
            os.kill(child, signal.SIGKILL)
        except ProcessLookupError:
            pass


def system_calls(name):
    """The calls a SystemCallFilter= entry names: a call, or a set of them
    as systemd-analyze spells it out."""
    if not name.startswith("@"):
        return {name}
    listed = subprocess.run(["systemd-analyze", "syscall-filter", name], capture_output=True, text=True,
                            check=True, timeout=60).stdout
    calls = set()
    for line in listed.splitlines()[1:]:
        entry = line.strip()
        if entry and not entry.startswith("#"):
            calls |= system_calls(entry)
    return calls


def unit_settings(text):
    """{key: [values]} of a unit's lines, comments left out."""
    settings = {}
    for line in text.splitlines():
        line = line.strip()
        if line and not line.startswith(("#", "[")):
            key, value = line.split("=", 1)
            settings.setdefault(key, []).append(value)
    return settings


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        made = subprocess.run(["bash", os.path.join(SOURCE_DIR, "tools", "make-deb.sh"), BUILD_DIR],
                              capture_output=True, text=True, timeout=600)
        cls.made = made
        cls.packages = sorted(glob.glob(os.path.join(BUILD_DIR, "deb", "quovan-server_*.deb")))
        cls.root = tempfile.mkdtemp(prefix="quovan-package-", dir=SCRATCH_DIR)
        # An unprivileged user must reach the extracted tree and the state.
        os.chmod(cls.root, 0o755)
        cls.tree = os.path.join(cls.root, "root")
        if made.returncode == 0 and len(cls.packages) == 1:
            subprocess.run(["dpkg-deb", "-x", cls.packages[0], cls.tree], check=True, timeout=120)
            link_dependencies(cls.tree)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.made.returncode, 0, self.made.stdout + self.made.stderr)
        self.assertEqual(len(self.packages), 1, self.packages)

    def in_tree(self, path):
        return os.path.join(self.tree, path.lstrip("/"))

    def test_lintian_finds_no_error(self):
        with open(os.path.join(BUILD_DIR, "deb", "lintian.txt")) as f:
            report = f.read()
        self.assertEqual([line for line in report.splitlines() if line.startswith("E:")], [], report)

    def test_the_layout_an_operator_expects(self):
        info = subprocess.run(["dpkg-deb", "-f", self.packages[0], "Package", "Depends"], capture_output=True,
                              text=True, check=True).stdout
        self.assertIn("Package: quovan-server", info)
        for needed in ("adduser", "node-undici", "libmono-corlib4.5-cil", "librocksdb"):
            self.assertIn(needed, info)
        conffiles = subprocess.run(["dpkg-deb", "-I", self.packages[0], "conffiles"], capture_output=True,
                                   text=True, check=True).stdout
        self.assertEqual(conffiles.split(), ["/etc/quovan-server/server.cfg"])
        control = tempfile.mkdtemp(dir=self.root)
        subprocess.run(["dpkg-deb", "-e", self.packages[0], control], check=True)
        for script in ("preinst", "postinst", "prerm", "postrm"):
            checked = subprocess.run(["sh", "-n", os.path.join(control, script)], capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, script + ": " + checked.stderr)
        with open(os.path.join(control, "postinst")) as f:
            postinst = f.read()
        # The user is made, and the state folder laid out, before the unit starts.
        self.assertLess(postinst.index("adduser --system"), postinst.index("deb-systemd-invoke"))
        with open(os.path.join(control, "postrm")) as f:
            postrm = f.read()
        self.assertRegex(postrm, r'if \[ "\$1" = purge \]; then\n\trm -rf /var/lib/quovan-server\nfi')

        program = self.in_tree("/usr/lib/quovan-server")
        for name in ("QuovanServer", "libruntime.so", "components.json", "libnode.so.108", "gamesrv.so",
                     "ostra/system_resources/monitor/kymanifest.lua"):
            self.assertTrue(os.path.exists(os.path.join(program, name)), name)
        self.assertEqual(os.readlink(self.in_tree("/usr/bin/quovan-server")), "../lib/quovan-server/QuovanServer")
        self.assertTrue(os.path.isfile(self.in_tree("/etc/quovan-server/server.cfg")))
        for unit in UNITS:
            self.assertTrue(os.path.isfile(self.in_tree("/lib/systemd/system/" + unit)), unit)
        self.assertTrue(os.path.isdir(self.in_tree("/usr/share/quovan-server/resources/[managers]/sessionmanager")))
        # Nothing of the tests.
        self.assertFalse(os.path.exists(os.path.join(program, "qlua54mod")))
        self.assertFalse(os.path.exists(os.path.join(program, "kvp_rocksdb_peer")))

        binaries = list(elf_files(self.tree))
        self.assertGreater(len(binaries), 30)
        for path in binaries:
            entries = search_paths(path)
            self.assertTrue(all(entry == "$ORIGIN" for entry in entries), (path, entries))

    def test_both_units_verify_and_are_sandboxed(self):
        folder = tempfile.mkdtemp(dir=self.root)
        command = self.in_tree("/usr/bin/quovan-server")
        paths = []
        for unit in UNITS:
            with open(self.in_tree("/lib/systemd/system/" + unit)) as f:
                text = f.read()
            settings = unit_settings(text)
            with self.subTest(unit=unit):
                # The restart policy of the unit the package replaces.
                self.assertEqual(settings["Restart"], ["always"])
                self.assertEqual(settings["User"], ["quovan-server"])
                self.assertEqual(settings["WorkingDirectory"], ["/var/lib/quovan-server"])
                self.assertEqual(settings["ProtectSystem"], ["strict"])
                self.assertNotIn("MemoryDenyWriteExecute", settings)
                self.assertIn("1", settings["SuccessExitStatus"][0].split())
                self.assertGreater(int(settings["RestartSec"][0]), 0)
            # verify wants the program where the unit says it is.
            path = os.path.join(folder, unit)
            with open(path, "w") as f:
                f.write(text.replace("/usr/bin/quovan-server", command))
            paths.append(path)
        environment = dict(os.environ, MANPATH=self.in_tree("/usr/share/man"))
        verified = subprocess.run(["systemd-analyze", "verify"] + paths, capture_output=True, text=True,
                                  env=environment, timeout=60)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        self.assertEqual(verified.stderr.strip(), "")
        for path in paths:
            with self.subTest(unit=os.path.basename(path)):
                checked = subprocess.run(["systemd-analyze", "security", "--offline=true", path], capture_output=True,
                                         text=True, timeout=60)
                level = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", checked.stdout)
                self.assertIsNotNone(level, checked.stdout + checked.stderr)
                self.assertLessEqual(float(level.group(1)), MOST_EXPOSURE, checked.stdout)

    def state_folder(self, name, port):
        """A copy of what the postinst lays out in /var/lib/quovan-server:
        server.cfg (the conffile's text, on a port of the test's own),
        resources/ with links to the shipped ones, and a JavaScript and a
        .NET resource of the operator's."""
        state = os.path.join(self.root, name)
        os.makedirs(os.path.join(state, "resources"))
        with open(self.in_tree("/etc/quovan-server/server.cfg")) as f:
            config = f.read().replace("0.0.0.0:30120", "127.0.0.1:%d" % port)
        self.assertIn("127.0.0.1:%d" % port, config)
        with open(os.path.join(state, "server.cfg"), "w") as f:
            f.write('set sv_secret "%s"\n%s\nensure packagedjs\nensure packageddotnet\n' % (SECRET, config))
        shipped = self.in_tree("/usr/share/quovan-server/resources")
        for name in os.listdir(shipped):
            os.symlink(os.path.join(shipped, name), os.path.join(state, "resources", name))
        js = os.path.join(state, "resources", "packagedjs")
        os.makedirs(js)
        for name, text in JS_RESOURCE.items():
            with open(os.path.join(js, name), "w") as f:
                f.write(text)
        dotnet = os.path.join(state, "resources", "packageddotnet")
        os.makedirs(dotnet)
        with open(os.path.join(dotnet, "kymanifest.lua"), "w") as f:
            f.write("ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Packaged.net.dll'\n")
        compile_dotnet(self.in_tree("/usr/lib/quovan-server"), dotnet, "Packaged.net.dll", DOTNET_SOURCE)
        return state

    def start_unprivileged(self, state, args, wrapper=()):
        """The extracted command on the PATH, in the state folder, under the
        wrapper's command when there is one; as root, it runs as nobody, who
        then owns the state alone."""
        command = list(wrapper) + [self.in_tree("/usr/bin/quovan-server")] + args
        if os.getuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for folder, folders, files in os.walk(state):
                for name in folders + files + [""]:
                    os.lchown(os.path.join(folder, name), nobody.pw_uid, nobody.pw_gid)
            command = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid, "--clear-groups"] + command
        server = Server(command[0], command[1:], state, stdin=subprocess.PIPE, env=dict(os.environ, NO_COLOR="1"))
        self.addCleanup(server.kill)
        # A monitor killed alone leaves its game server running, and a
        # tracer killed lets its server go: their children go first.
        self.addCleanup(kill_descendants, server.process.pid)
        return server

    def test_the_extracted_server_runs_unprivileged_and_a_player_joins(self):
        port = free_port()
        state = self.state_folder("main", port)
        server = self.start_unprivileged(state, ["+exec", "server.cfg"])
        self.assertTrue(server.wait_for_output("is ready", 90), server.output)
        for said in ("javascript resource runs function", "dotnet resource runs", "Started resource hello"):
            self.assertIn(said, server.output)

        player = GameClient(port, port, SECRET, "4242", "packaged", b"").connect()
        self.addCleanup(player.close)
        self.assertTrue(server.wait_for_output("Player packaged (id %d) joined" % player.net_id), server.output)
        # The state the server made stays in its folder, as the unprivileged
        # user's; nothing went beside the program.
        self.assertTrue(os.path.isdir(os.path.join(state, "cache")), os.listdir(state))
        if os.getuid() == 0:
            self.assertEqual(os.stat(os.path.join(state, "cache")).st_uid, pwd.getpwnam("nobody").pw_uid)
        self.assertEqual(sorted(os.listdir(self.in_tree("/usr/lib/quovan-server/ostra"))),
                         ["clr2", "definitions", "scripting", "stategta5", "system_resources"])

    def test_the_units_allow_every_system_call_the_server_makes(self):
        """The units' system-call filter cannot be tried without a service
        manager; the calls the server makes, traced while it runs its Lua,
        JavaScript and .NET resources, a player joins and a backup is
        written, are each in it."""
        strace = shutil.which("strace")
        self.assertIsNotNone(strace, "strace is missing: run tools/install-deps.sh")
        with open(self.in_tree("/lib/systemd/system/quovan-server.service")) as f:
            allowed = set()
            for entry in unit_settings(f.read())["SystemCallFilter"]:
                for name in entry.split():
                    allowed |= system_calls(name)
        port = free_port()
        state = self.state_folder("traced", port)
        # In the state folder, which the server's user may write.
        trace = os.path.join(state, "calls.txt")
        server = self.start_unprivileged(state, ["+exec", "server.cfg"], wrapper=[strace, "-f", "-qq", "-o", trace])
        self.assertTrue(server.wait_for_output("is ready", 120), server.output)
        player = GameClient(port, port, SECRET, "4343", "traced", b"").connect()
        self.addCleanup(player.close)
        self.assertTrue(server.wait_for_output("Player traced (id %d) joined" % player.net_id), server.output)
        server.send("backup backups/traced")
        self.assertTrue(server.wait_for_output("Backup written to "), server.output)
        server.send("quit")
        server.finish(60)
        with open(trace) as f:
            made = {match.group(1) for match in re.finditer(r"^\d+ +([a-z0-9_]+)\(", f.read(), re.M)}
        self.assertIn("mmap", made)
        self.assertEqual(sorted(made - allowed), [])

    def test_the_monitor_mode_runs_the_server_of_the_state_folder(self):
        port, pages = free_port(), free_port()
        state = self.state_folder("monitor", port)
        monitor = self.start_unprivileged(state, ["+set", "monitor_endpoint", "127.0.0.1:%d" % pages])
        self.assertTrue(monitor.wait_for_output("The server is ready.", 90), monitor.output)
        self.assertIn("Starting the server: %s +exec server.cfg in %s."
                      % (self.in_tree("/usr/lib/quovan-server/QuovanServer"), state), monitor.output)
        self.assertTrue(monitor.wait_for_output("No administrator exists yet. Open http://127.0.0.1:%d/" % pages),
                        monitor.output)
        self.assertTrue(os.path.isdir(os.path.join(state, "monitor-db")), os.listdir(state))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
