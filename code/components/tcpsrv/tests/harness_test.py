"""End-to-end checks of the TCP stack through the echo harness, with the
operator's own tools: nc for plain echo, openssl for TLS and certificates.
Loopback only; every wait is bounded."""

import glob
import select
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HARNESS = sys.argv.pop(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Harness:
    def __init__(self, port, timeout_seconds, folder):
        self.process = subprocess.Popen(
            [HARNESS, str(port), str(timeout_seconds), "30", folder],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def wait_listening(self, port):
        # The harness prints its line once the TLS pair is in place, maybe
        # after traces of the console thread; making the key takes a while
        # in the sanitizer build.
        if not self.wait_for_output("listening on", 60):
            return False
        end = time.time() + 10
        while time.time() < end:
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    return True
            except OSError:
                time.sleep(0.05)
        return False

    def wait_for_output(self, text, seconds=10):
        """Reads the harness's output, unbuffered, until it holds the text."""
        output = b""
        end = time.monotonic() + seconds
        while text.encode() not in output:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                return False
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                return False
            output += chunk
        return True

    def thread_names(self):
        names = []
        for path in glob.glob(f"/proc/{self.process.pid}/task/*/comm"):
            try:
                with open(path) as f:
                    names.append(f.read().strip())
            except OSError:
                pass  # the thread ended between the listing and the read
        return names

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        output, _ = self.process.communicate(timeout=10)
        return output


class EchoHarnessTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quovan-harness-")
        self.port = free_port()
        self.harness = Harness(self.port, 2, self.folder)
        self.assertTrue(self.harness.wait_listening(self.port))

    def tearDown(self):
        self.harness.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_nc_gets_its_line_echoed(self):
        result = subprocess.run(["nc", "-q", "1", "127.0.0.1", str(self.port)], input="hello harness\n",
                                capture_output=True, text=True, timeout=10)
        self.assertEqual(result.stdout, "hello harness\n")

    def test_worker_loops_are_named_threads(self):
        # Each loop names its thread as it starts, which may be after the
        # port first accepts.
        wanted = {"UV loop: tcp0", "UV loop: defaul"}
        end = time.monotonic() + 10
        while not wanted <= set(self.harness.thread_names()) and time.monotonic() < end:
            time.sleep(0.02)
        self.assertLessEqual(wanted, set(self.harness.thread_names()))

    def test_idle_client_is_closed_after_the_timeout(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=6) as s:
            start = time.time()
            self.assertEqual(s.recv(1), b"")
            self.assertGreater(time.time() - start, 1.5)

    def test_openssl_negotiates_h2_and_gets_the_tls_echo(self):
        result = subprocess.run(
            ["openssl", "s_client", "-connect", f"127.0.0.1:{self.port}", "-alpn", "h2,http/1.1", "-quiet", "-ign_eof",
             "-verify_quiet"], input="ping\n", capture_output=True, text=True, timeout=15)
        self.assertIn("h2:ping", result.stdout)
        result = subprocess.run(
            ["openssl", "s_client", "-connect", f"127.0.0.1:{self.port}", "-alpn", "h2,http/1.1"],
            input="", capture_output=True, text=True, timeout=15)
        self.assertIn("ALPN protocol: h2", result.stdout)

    def test_generated_pair_is_readable_by_openssl_and_key_is_private(self):
        certificate = os.path.join(self.folder, "server-tls.crt")
        key = os.path.join(self.folder, "server-tls.key")
        result = subprocess.run(["openssl", "x509", "-in", certificate, "-noout", "-subject", "-enddate"],
                                capture_output=True, text=True, timeout=10)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(".invalid", result.stdout)
        self.assertEqual(os.stat(key).st_mode & 0o777, 0o600)
        result = subprocess.run(["openssl", "pkey", "-in", key, "-noout"], capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 0)

    def test_port_in_use_prints_the_libuv_error(self):
        second = Harness(self.port, 2, self.folder)
        try:
            self.assertTrue(second.wait_for_output("Listening on socket failed - libuv error EADDRINUSE."))
        finally:
            second.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
