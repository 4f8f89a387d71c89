#!/usr/bin/env python3
"""The announcement on the local network, end to end.

The test starts a D-Bus daemon of its own on a private socket and an Avahi
daemon on that bus, in a mount and network namespace of their own (only
loopback, its pid file in a private /run), so nothing of the machine's own
services is touched and no packet leaves loopback. The real QuovanServer,
pointed at that bus, announces "<host name>._kez._udp.local" with the port of
its first TCP endpoint; avahi-browse, the stock client, finds it. Switched
off before the first endpoint, nothing is announced; with no daemon at all
the server prints one warning and serves.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, free_port, wait_for_tcp_port  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

WARNING = "The server is not announced on the local network"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

AVAHI_CONFIG = """[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
"""


def wait_for_file_text(path, text, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                if text in f.read():
                    return True
        time.sleep(0.05)
    return False


class PrivateAvahi:
    """dbus-daemon and avahi-daemon of the test's own; `address` is the bus."""

    def __init__(self, folder):
        self.folder = folder
        socket_path = os.path.join(folder, "bus")
        self.address = "unix:path=" + socket_path
        with open(os.path.join(folder, "bus.conf"), "w") as f:
            f.write(BUS_CONFIG.format(socket=socket_path))
        with open(os.path.join(folder, "avahi.conf"), "w") as f:
            f.write(AVAHI_CONFIG)
        self.logs = []
        self.bus = self._start("bus", ["dbus-daemon", "--config-file=" + os.path.join(folder, "bus.conf"),
                                       "--nofork", "--nopidfile"])
        deadline = time.monotonic() + 10
        while not os.path.exists(socket_path) and time.monotonic() < deadline:
            time.sleep(0.02)
        run = os.path.join(folder, "run")
        os.makedirs(run)
        script = textwrap.dedent("""\
            ip link set lo up && ip link set lo multicast on &&
            mount --bind {run} /run && mkdir -p /run/avahi-daemon &&
            exec avahi-daemon -f {config} --no-drop-root --no-chroot --no-rlimits --no-proc-title
            """).format(run=run, config=os.path.join(folder, "avahi.conf"))
        self.daemon = self._start("avahi", ["unshare", "--mount", "--net", "sh", "-c", script],
                                  {"DBUS_SYSTEM_BUS_ADDRESS": self.address})
        self.ready = wait_for_file_text(os.path.join(folder, "avahi.log"), "Server startup complete")

    def _start(self, name, command, extra_env=None):
        log = open(os.path.join(self.folder, name + ".log"), "w")
        self.logs.append(log)
        env = dict(os.environ, **(extra_env or {}))
        return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env)

    def log(self):
        texts = []
        for name in ("bus", "avahi"):
            with open(os.path.join(self.folder, name + ".log"), errors="replace") as f:
                texts.append("%s:\n%s" % (name, f.read()))
        return "\n".join(texts)

    def browse(self):
        """The resolved _kez._udp services as (name, port) pairs."""
        done = subprocess.run(["avahi-browse", "--resolve", "--terminate", "--parsable", "_kez._udp"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30,
                              env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address))
        services = set()
        for line in done.stdout.decode(errors="replace").splitlines():
            fields = line.split(";")
            if fields[0] == "=" and len(fields) >= 9:
                services.add((fields[3], int(fields[8])))
        return services

    def close(self):
        for process in (self.daemon, self.bus):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(10)
        for log in self.logs:
            log.close()


class LocalDiscoveryTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_dir = SCRATCH_DIR
    scratch_prefix = "quovan-mdns-"

    def setUp(self):
        super().setUp()
        # A short folder: a socket path has room for about a hundred bytes.
        folder = tempfile.mkdtemp(prefix="quovan-mdns-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.avahi = PrivateAvahi(folder)
        self.addCleanup(self.avahi.close)
        self.assertTrue(self.avahi.ready, self.avahi.log())

    def start(self, lines, bus):
        self.port = free_port()
        self.other_port = free_port()
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write("\n".join(lines).format(port=self.port, other=self.other_port) + "\n")
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE,
                        env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus))
        self.servers.append(server)
        self.assertTrue(wait_for_tcp_port(self.port), server.output)
        self.assertTrue(wait_for_tcp_port(self.other_port), server.output)
        return server

    def browse_until(self, predicate):
        deadline = time.monotonic() + 20
        services = self.avahi.browse()
        while not predicate(services) and time.monotonic() < deadline:
            time.sleep(0.2)
            services = self.avahi.browse()
        return services

    def test_the_first_endpoint_is_announced_once_under_the_host_name(self):
        server = self.start(['endpoint_add_tcp "127.0.0.1:{port}"', 'endpoint_add_tcp "127.0.0.1:{other}"'],
                            self.avahi.address)
        services = self.browse_until(lambda found: found)
        self.assertEqual(services, {(socket.gethostname(), self.port)}, server.output + self.avahi.log())
        self.assertNotIn(WARNING, server.output)

    def test_switched_off_before_the_first_endpoint_nothing_is_announced(self):
        server = self.start(["set sv_registerMulticastDns false", 'endpoint_add_tcp "127.0.0.1:{port}"',
                             'endpoint_add_tcp "127.0.0.1:{other}"'], self.avahi.address)
        # The server is up; a service it announced would be there by now.
        time.sleep(1.0)
        self.assertEqual(self.avahi.browse(), set(), server.output)
        self.assertNotIn(WARNING, server.output)

    def test_without_a_daemon_one_warning_and_the_server_serves(self):
        missing = "unix:path=" + os.path.join(self.avahi.folder, "no-such-bus")
        server = self.start(['endpoint_add_tcp "127.0.0.1:{port}"', 'endpoint_add_tcp "127.0.0.1:{other}"'],
                            missing)
        self.assertTrue(server.wait_for_output(WARNING), server.output)
        with urllib.request.urlopen("http://127.0.0.1:%d/info.json" % self.port, timeout=20) as response:
            self.assertEqual(response.status, 200)
        self.assertEqual(server.output.count(WARNING), 1, server.output)
        self.assertEqual(self.avahi.browse(), set())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
