#!/usr/bin/env python3
"""The UDP game channel of the real QuovanServer.

`endpoint_add_udp` binds IPv4 and dual-stack [::] endpoints; a port taken at
start-up ends the server with the bind message, a port taken later only
prints it; a stock ENet peer whose token nobody registered is never
answered; a crash tells a connected game client why the server ends.
"""

import errno
import os
import signal
import socket
import subprocess
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, blocked_in_futex, free_port, wait_for, wait_for_tcp_port, write_tree  # noqa: E402
from game_client import GameClient  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]
STOCK_PEER = sys.argv[3]

SECRET = "udp-channel-secret"
CRASH_EXIT_CODE = 254

BIND_MESSAGE = "Could not bind on %s - is this address valid and not already in use?"
# The line before it names the error.
BIND_ERROR = "Binding UDP %s failed: address already in use."


def free_udp_port():
    with socket.socket(socket.AF_INET6, socket.SOCK_DGRAM) as s:
        s.bind(("::", 0))
        return s.getsockname()[1]


def wait_until_taken(family, host, port, timeout=10.0):
    """Whether binding (host, port) fails with EADDRINUSE before the time runs out."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with socket.socket(family, socket.SOCK_DGRAM) as s:
            try:
                s.bind((host, port))
            except OSError as error:
                if error.errno == errno.EADDRINUSE:
                    return True
                raise
        time.sleep(0.05)
    return False


def stock_connect(port, data=12345):
    """A stock ENet client's connect attempt; its answer line."""
    script = "connect 127.0.0.1 %d %d 700\nquit\n" % (port, data)
    done = subprocess.run([STOCK_PEER], input=script.encode(), stdout=subprocess.PIPE, timeout=30)
    return done.stdout.decode().strip()


class UdpChannelTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-udp-"
    scratch_dir = SCRATCH_DIR

    def start(self, config):
        self.tcp_port = free_port()
        files = {
            "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
            "server.cfg": 'endpoint_add_tcp "127.0.0.1:%d"\n%s' % (self.tcp_port, config),
        }
        write_tree(self.cwd, files)
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)

    def test_ipv4_and_dual_stack_endpoints_bind_and_refuse_unknown_tokens(self):
        v4, dual = free_udp_port(), free_udp_port()
        self.start('endpoint_add_udp "127.0.0.1:%d"\nendpoint_add_udp "[::]:%d"\n' % (v4, dual))
        self.assertTrue(self.server.wait_for_output("Started resource sessionmanager"), self.server.output)

        # Both ports are held; the [::] one for IPv4 too, whatever bindv6only
        # says.
        # The configuration's commands run after the resources start.
        for family, host, port in ((socket.AF_INET, "127.0.0.1", v4), (socket.AF_INET, "127.0.0.1", dual),
                                   (socket.AF_INET6, "::1", dual)):
            with self.subTest(host=host, port=port):
                self.assertTrue(wait_until_taken(family, host, port), (host, port, self.server.output))

        for port in (v4, dual):
            with self.subTest(stock_peer=port):
                self.assertEqual(stock_connect(port), "failed")

        # Datagrams dropped by full receive queues are counted at /perf/. The
        # UDP ports above say nothing of the TCP one: its listen is only
        # queued while its line runs, on a loop of its own.
        self.assertTrue(wait_for_tcp_port(self.tcp_port), self.server.output)
        with urllib.request.urlopen("http://127.0.0.1:%d/perf/" % self.tcp_port, timeout=10) as response:
            text = response.read().decode()
        self.assertIn("# TYPE udp_receive_queue_drops_total counter\nudp_receive_queue_drops_total 0\n", text)
        self.assertIsNone(self.server.process.poll(), self.server.output)

    def test_a_crash_tells_a_connected_client_why_before_the_server_ends(self):
        udp = free_udp_port()
        self.start('endpoint_add_udp "127.0.0.1:%d"\nset sv_secret "%s"\n' % (udp, SECRET))
        self.assertTrue(self.server.wait_for_output("Started resource sessionmanager"), self.server.output)
        client = GameClient(self.tcp_port, udp, SECRET, "3300001", "ann", b"").connect()
        self.addCleanup(client.close)
        announced = []

        def out_of_band(address, data):
            if bytes(data[:4]) != b"\xff\xff\xff\xff":
                return False
            announced.append(bytes(data))
            return True
        client.host.intercept = out_of_band

        # Sent from outside, the signal lands on the main thread: wait until
        # it rests, as a crash anywhere else would find it.
        pid = self.server.process.pid
        self.assertTrue(wait_for(lambda: blocked_in_futex(pid)), "the main thread never waited")
        os.kill(pid, signal.SIGSEGV)
        deadline = time.monotonic() + 30
        while not announced and time.monotonic() < deadline:
            client.pump(20)
        self.assertEqual(announced, [b"\xff\xff\xff\xfferror Server shutting down: Server crashed."], self.server.output)
        code, output = self.server.finish(timeout=90)
        self.assertEqual(code, CRASH_EXIT_CODE, output)

    def test_a_port_taken_at_start_up_ends_the_server_with_the_bind_message(self):
        holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        holder.bind(("127.0.0.1", 0))
        port = holder.getsockname()[1]
        try:
            self.start('endpoint_add_udp "127.0.0.1:%d"\n' % port)
            code, output = self.server.finish(timeout=30)
        finally:
            holder.close()
        self.assertNotEqual(code, 0)
        self.assertIn(BIND_MESSAGE % ("127.0.0.1:%d" % port), output)
        self.assertIn(BIND_ERROR % ("127.0.0.1:%d" % port), output)

    def test_a_port_taken_later_prints_the_bind_message_and_the_server_runs_on(self):
        self.start("")
        self.assertTrue(self.server.wait_for_output("Started resource sessionmanager"), self.server.output)
        holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        holder.bind(("127.0.0.1", 0))
        port = holder.getsockname()[1]
        try:
            self.server.send('endpoint_add_udp "127.0.0.1:%d"' % port)
            self.assertTrue(self.server.wait_for_output(BIND_MESSAGE % ("127.0.0.1:%d" % port)), self.server.output)
            self.assertIn(BIND_ERROR % ("127.0.0.1:%d" % port), self.server.output)
        finally:
            holder.close()
        self.server.send("gamename")
        self.assertTrue(self.server.wait_for_output('"gamename" is "gta5"'), self.server.output)
        self.assertIsNone(self.server.process.poll())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
