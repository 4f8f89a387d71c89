#!/usr/bin/env python3
"""Crash capture end to end.

Copies the built server into a scratch folder with a probe component,
starts it, crashes it with SIGSEGV and checks what the dump server leaves:
the banner, the abnormal-termination hook, the exit code and minidumps a
reader can walk. A second run uploads the dump to a loopback endpoint, and a
second server joins the first one's dump server instead of starting its own.
"""

import http.server
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BIN_DIR = sys.argv[1]
PROBE = sys.argv[2]
CRASH_EXIT_CODE = 254
MINIDUMP_SIGNATURE = 0x504D444D


def children_of(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except FileNotFoundError:
        return []


def cmdline(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return [a.decode() for a in f.read().split(b"\0") if a]


def process_running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def wait_for(predicate, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return None


def make_server_folder():
    folder = tempfile.mkdtemp(prefix="quovan-crash-")
    for name in os.listdir(BIN_DIR):
        path = os.path.join(BIN_DIR, name)
        if os.path.isfile(path):
            shutil.copy2(path, folder)
    shutil.copy2(PROBE, folder)
    with open(os.path.join(folder, "components.json")) as f:
        components = json.load(f)
    with open(os.path.join(folder, "components.json"), "w") as f:
        json.dump(components + ["crashprobe"], f)
    with open(os.path.join(folder, "crash.cfg"), "w") as f:
        f.write("# nothing to configure\n")
    return folder


def start_server(folder, env=None):
    return subprocess.Popen(
        [os.path.join(folder, "QuovanServer"), "+exec", "crash.cfg"],
        cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
        env=dict(os.environ, **(env or {})))


def dump_server_of(server):
    for child in children_of(server.pid):
        if any(a.startswith("-dumpserver:") for a in cmdline(child)):
            return child
    return None


def read_streams(path):
    with open(path, "rb") as f:
        data = f.read()
    signature, version, count, directory = struct.unpack_from("<IIII", data, 0)
    streams = {}
    for i in range(count):
        kind, size, rva = struct.unpack_from("<III", data, directory + 12 * i)
        assert rva + size <= len(data), "a stream lies outside the file"
        streams[kind] = (size, rva)
    return signature, version & 0xFFFF, streams, data


class UploadHandler(http.server.BaseHTTPRequestHandler):
    received = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        UploadHandler.received.append((self.path, body))
        self.send_response(200)
        self.end_headers()
        self.wfile.write(b"report-1234")

    def log_message(self, *args):
        pass


class CrashCaptureTest(unittest.TestCase):
    def setUp(self):
        self.folders = []
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def crash(self, env=None):
        folder = make_server_folder()
        self.folders.append(folder)
        server = start_server(folder, env)
        self.processes.append(server)
        dump_server = wait_for(lambda: dump_server_of(server))
        self.assertIsNotNone(dump_server, "no dump server child")
        self.assertIn(f"-parentpid:{server.pid}", cmdline(dump_server))
        time.sleep(0.5)  # let the components initialise
        os.kill(server.pid, signal.SIGSEGV)
        output, _ = server.communicate(timeout=90)
        self.assertTrue(wait_for(lambda: not process_running(dump_server), 10), "the dump server outlived its parent")
        return folder, server, output.decode(errors="replace")

    def test_segv_leaves_dumps_banner_and_runs_the_hook(self):
        folder, server, output = self.crash()
        self.assertEqual(server.returncode, CRASH_EXIT_CODE, output)
        self.assertIn("crashprobe abnormal termination: Server crashed.", output)
        self.assertIn("=" * 65 + "\n\x1b[31mQuovanServer crashed.\x1b[0m\nA dump can be found at ", output)
        self.assertIn("In addition to this, a full dump file has been generated at ", output)
        self.assertIn("Failed to automatically report the crash.", output)

        crashes = os.path.join(folder, "crashes")
        self.assertEqual(os.stat(crashes).st_mode & 0o777, 0o700)
        dumps = sorted(os.listdir(crashes))
        self.assertEqual(len(dumps), 2, dumps)
        for name in dumps:
            signature, version, streams, data = read_streams(os.path.join(crashes, name))
            self.assertEqual(signature, MINIDUMP_SIGNATURE)
            self.assertEqual(version, 0xA793)
            for kind in (3, 4, 5, 6, 7):  # threads, modules, memory, exception, system
                self.assertIn(kind, streams, name)
            size, rva = streams[6]
            thread_id, _, code = struct.unpack_from("<III", data, rva)
            self.assertEqual(code, signal.SIGSEGV)
            size, rva = streams[3]
            (thread_count,) = struct.unpack_from("<I", data, rva)
            self.assertGreaterEqual(thread_count, 1)
            thread_ids = [struct.unpack_from("<I", data, rva + 4 + 48 * i)[0] for i in range(thread_count)]
            self.assertIn(thread_id, thread_ids)
        self.assertIn(9, read_streams(os.path.join(crashes, [d for d in dumps if "full" in d][0]))[2])

    def test_dump_is_uploaded_when_an_address_is_set(self):
        httpd = http.server.HTTPServer(("127.0.0.1", 0), UploadHandler)
        thread = threading.Thread(target=httpd.serve_forever, daemon=True)
        thread.start()
        try:
            url = f"http://127.0.0.1:{httpd.server_address[1]}"
            _, server, output = self.crash({"QUOVAN_CRASH_UPLOAD_URL": url})
        finally:
            httpd.shutdown()
        self.assertEqual(server.returncode, CRASH_EXIT_CODE, output)
        self.assertIn("Crash report ID: report-1234", output)
        path, body = UploadHandler.received[-1]
        self.assertEqual(path, "/crash/upload.php?type=3")
        self.assertIn(b'name="sentry[release]"', body)
        self.assertIn(b"v1.0.0.650", body)
        self.assertIn(b'name="upload_file_minidump"', body)
        self.assertIn(b"MDMP", body)

    def test_second_server_joins_the_running_dump_server(self):
        first_folder = make_server_folder()
        second_folder = make_server_folder()
        self.folders += [first_folder, second_folder]
        first = start_server(first_folder)
        self.processes.append(first)
        self.assertIsNotNone(wait_for(lambda: dump_server_of(first)))
        second = start_server(second_folder)
        self.processes.append(second)
        time.sleep(1.0)
        self.assertIsNone(dump_server_of(second), "the second server started a dump server of its own")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
