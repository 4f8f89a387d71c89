#!/usr/bin/env python3
"""Crash capture end to end.

Copies the built server into a scratch folder with a probe component,
starts it, crashes it and checks what the dump server leaves: the banner,
the abnormal-termination hook, the exit code and minidumps that a debugger
opens at the crashed function. Other runs upload the dump to a loopback
endpoint, and let a second server join the first one's dump server instead
of starting its own, unless another process started it.
"""

import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402

BIN_DIR = sys.argv[1]
PROBE = sys.argv[2]
CRASH_EXIT_CODE = 254
MINIDUMP_SIGNATURE = 0x504D444D
READY = b"crashprobe ready"


def children_of(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except FileNotFoundError:
        return []


def cmdline(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return [a.decode() for a in f.read().split(b"\0") if a]


def make_server_folder():
    # Beside the probe in the build tree, not in /tmp: when ctest kills a
    # test at its time-out, nothing removes the folder.
    folder = tempfile.mkdtemp(prefix="quovan-crash-", dir=os.path.dirname(os.path.abspath(PROBE)))
    for name in os.listdir(BIN_DIR):
        path = os.path.join(BIN_DIR, name)
        if os.path.isfile(path):
            shutil.copy2(path, folder)
        elif name == "ostra":
            # The system files, the .NET host's runtime folder among them.
            os.symlink(os.path.abspath(path), os.path.join(folder, name))
    shutil.copy2(PROBE, folder)
    with open(os.path.join(folder, "components.json")) as f:
        components = json.load(f)
    with open(os.path.join(folder, "components.json"), "w") as f:
        json.dump(components + ["crashprobe"], f)
    with open(os.path.join(folder, "crash.cfg"), "w") as f:
        f.write("# nothing to configure\n")
    return folder


class Server(harness.Server):
    """A server started from a folder; its output is kept as it was written,
    terminal colours included."""

    def __init__(self, folder, env=None, cwd=None):
        super().__init__(os.path.join(folder, "QuovanServer"), ["+exec", "crash.cfg"], cwd or folder,
                         stdin=subprocess.PIPE, env=dict(os.environ, **(env or {})))
        self.pid = self.process.pid

    @property
    def raw_output(self):
        with self.lock:
            return b"".join(self.chunks)

    def wait_ready(self):
        """True once the probe component has initialised (and so the crash
        handler is installed), False when the server ended first."""
        harness.wait_for(lambda: READY in self.raw_output or self.process.poll() is not None)
        return READY in self.raw_output

    def finish(self, timeout=90):
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise
        self.reader.join(5)
        return self.raw_output.decode(errors="replace")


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


def lldb_view(dump, binary):
    """lldb's thread list, first frames of the crashed thread and module list."""
    result = subprocess.run(
        ["lldb", "-b", "-c", dump, binary, "-o", "thread list", "-o", "bt 8", "-o", "image list"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return result.stdout.decode(errors="replace")


class CrashCaptureTest(unittest.TestCase):
    def setUp(self):
        self.folders = []
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.kill()
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def new_folder(self):
        folder = make_server_folder()
        self.folders.append(folder)
        return folder

    def start(self, folder, env=None, cwd=None):
        server = Server(folder, env, cwd)
        self.servers.append(server)
        return server

    def crash(self, trigger, env=None, folder=None, cwd=None):
        """Starts a server, crashes it once it is ready and waits for its end.

        trigger is a console command of the probe, or None for a SIGSEGV
        sent from outside. The server runs in cwd, its own folder unless
        given."""
        folder = folder or self.new_folder()
        server = self.start(folder, env, cwd)
        dump_server = harness.wait_for(lambda: dump_server_of(server))
        self.assertIsNotNone(dump_server, "no dump server child")
        self.assertIn(f"-parentpid:{server.pid}", cmdline(dump_server))
        self.assertTrue(server.wait_ready(), server.raw_output)
        if trigger:
            server.send(trigger)
        else:
            # The kernel hands a signal sent to the process to its main
            # thread, which is still starting the server when the probe is
            # ready; wait until it rests.
            self.assertTrue(harness.wait_for(lambda: harness.blocked_in_futex(server.pid)), "the main thread never waited")
            os.kill(server.pid, signal.SIGSEGV)
        output = server.finish()
        self.assertTrue(harness.wait_for(lambda: not harness.process_running(dump_server), 10), "the dump server outlived its parent")
        return folder, server, output

    def test_segv_leaves_dumps_banner_and_runs_the_hook(self):
        folder = self.new_folder()
        crashes = os.path.join(folder, "crashes")
        os.mkdir(crashes, 0o755)
        os.chmod(crashes, 0o755)  # wider than the dumps may be kept in
        folder, server, output = self.crash(None, folder=folder)
        self.assertEqual(server.process.returncode, CRASH_EXIT_CODE, output)
        self.assertIn("crashprobe abnormal termination: Server crashed.", output)
        self.assertIn("=" * 65 + "\n\x1b[31mQuovanServer crashed.\x1b[0m\nA dump can be found at ", output)
        self.assertIn("In addition to this, a full dump file has been generated at ", output)
        self.assertIn("Failed to automatically report the crash.", output)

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

    def test_a_dump_that_cannot_be_written_says_why_and_the_crash_still_ends(self):
        folder = self.new_folder()
        # A file where the dump folder belongs: nothing can be created in it.
        with open(os.path.join(folder, "crashes"), "w") as f:
            f.write("not a folder\n")
        env = dict(os.environ, NO_COLOR="1")
        folder, server, output = self.crash(None, env=env, folder=folder)
        self.assertEqual(server.process.returncode, CRASH_EXIT_CODE, output)
        self.assertIn("crashprobe abnormal termination: Server crashed.", output)
        self.assertIn("=" * 65 + "\nQuovanServer crashed.\nNo dump could be written: could not create ", output)
        self.assertRegex(output, r"crashes/[^ ]+\.dmp: Not a directory\.")
        self.assertNotIn("\x1b[31m", output)

    def test_debugger_shows_the_crashed_function_and_the_modules(self):
        self.assertIsNotNone(shutil.which("lldb"), "lldb is missing: tools/install-deps.sh installs it")
        # Both crash on the svMain loop thread; the overflow needs that
        # thread's own alternate signal stack to be caught at all.
        cases = [("crashprobe_null_write", "CrashProbeNullWrite"), ("crashprobe_overflow", "CrashProbeOverflow")]
        for trigger, function in cases:
            with self.subTest(trigger=trigger):
                folder, server, output = self.crash(trigger)
                self.assertEqual(server.process.returncode, CRASH_EXIT_CODE, output)
                crashes = os.path.join(folder, "crashes")
                dumps = [d for d in os.listdir(crashes) if not d.endswith("-full.dmp")]
                self.assertEqual(len(dumps), 1, dumps)
                view = lldb_view(os.path.join(crashes, dumps[0]), os.path.join(folder, "QuovanServer"))

                crashed = [line for line in view.splitlines() if line.lstrip().startswith("* thread #")]
                self.assertTrue(crashed, view)
                self.assertIn("SIGSEGV", crashed[0], view)
                frames = re.findall(r"frame #(\d+): 0x[0-9a-f]+ ([^`\s]+)`(?:::)?([\w:]+)", view)
                first = [name for number, module, name in frames if int(number) < 3]
                self.assertIn(function, first, view)
                if function == "CrashProbeOverflow":
                    # The captured stack holds the frames the overflow left.
                    self.assertEqual(first, [function] * 3, view)

                for module in ("QuovanServer", "libruntime.so", "servermain.so", "tcpsrv.so", "crashprobe.so"):
                    self.assertRegex(view, re.escape(os.path.join(folder, module)) + r"\b", module)

    def test_dump_is_uploaded_when_an_address_is_set(self):
        with harness.UploadEndpoint(200, b"report-1234") as endpoint:
            folder, server, output = self.crash(None, {"QUOVAN_CRASH_UPLOAD_URL": endpoint.url})
        self.assertEqual(server.process.returncode, CRASH_EXIT_CODE, output)
        self.assertIn("Crash report ID: report-1234", output)
        # A folder made by the server itself is the owner's alone too.
        self.assertEqual(os.stat(os.path.join(folder, "crashes")).st_mode & 0o777, 0o700)
        path, body = endpoint.received[-1]
        self.assertEqual(path, "/crash/upload.php?type=3")
        self.assertIn(b'name="sentry[release]"', body)
        self.assertIn(b"v1.0.0.650", body)
        self.assertIn(b'name="upload_file_minidump"', body)
        self.assertIn(b"MDMP", body)

    def test_second_server_joins_the_running_dump_server(self):
        first_folder = self.new_folder()
        second_folder = self.new_folder()
        first = self.start(first_folder)
        self.assertIsNotNone(harness.wait_for(lambda: dump_server_of(first)))
        self.assertTrue(first.wait_ready(), first.raw_output)
        second = self.start(second_folder)
        self.assertTrue(second.wait_ready(), second.raw_output)
        self.assertIsNone(second.process.poll(), "the second server ended at start")
        self.assertIsNone(dump_server_of(second), "the second server started a dump server of its own")

        # The first server's dump server handles the second one's crash and
        # keeps the dumps where the second one's settings say.
        second.send("crashprobe_null_write")
        output = second.finish()
        self.assertEqual(second.process.returncode, CRASH_EXIT_CODE, output)
        self.assertEqual(len(os.listdir(os.path.join(second_folder, "crashes"))), 2)
        self.assertFalse(os.path.exists(os.path.join(first_folder, "crashes")))
        self.assertIsNone(first.process.poll(), "the first server ended with the second")

    def test_a_crash_loop_leaves_no_more_dumps_than_the_settings_allow(self):
        folder = self.new_folder()
        # The server runs in a data folder of its own, apart from the
        # executable, as an installed one does.
        data = os.path.join(folder, "data")
        os.mkdir(data)
        dumps = os.path.join(data, "state", "dumps")

        def configure(megabytes):
            with open(os.path.join(data, "crash.cfg"), "w") as f:
                f.write("set sv_crashDumpFolder state/dumps\nset sv_crashDumpMaxFullDumps 2\n"
                        "set sv_crashDumpMaxMegabytes %d\n" % megabytes)

        def taken():
            return {name: os.stat(os.path.join(dumps, name)).st_blocks * 512 for name in os.listdir(dumps)}

        # The first crash shows how much a full dump of this server takes;
        # the limit of the others then keeps two whole ones from fitting.
        configure(100000)
        _, server, output = self.crash("crashprobe_null_write", folder=folder, cwd=data)
        self.assertEqual(server.process.returncode, CRASH_EXIT_CODE, output)
        first_full = [size for name, size in taken().items() if name.endswith("-full.dmp")]
        self.assertEqual(len(first_full), 1, taken())
        limit = first_full[0] * 3 // 2 // (1024 * 1024)
        configure(limit)

        outputs = [output]
        for _ in range(9):
            _, server, output = self.crash("crashprobe_null_write", folder=folder, cwd=data)
            self.assertEqual(server.process.returncode, CRASH_EXIT_CODE, output)
            outputs.append(output)
            sizes = taken()
            self.assertLessEqual(len([name for name in sizes if name.endswith("-full.dmp")]), 2, sizes)
            self.assertLessEqual(sum(sizes.values()), limit * 1024 * 1024, sizes)

        # Every crash's minidump is still there; the full dumps left are the
        # newest ones, and one of them had to leave memory out.
        names = sorted(os.listdir(dumps), key=lambda name: os.stat(os.path.join(dumps, name)).st_mtime_ns)
        minidumps = [name for name in names if not name.endswith("-full.dmp")]
        self.assertEqual(len(minidumps), 10, names)
        for output in outputs:
            self.assertRegex(output, r"A dump can be found at %s/\S+\.dmp\." % re.escape(dumps))
        last_fulls = [name for name in names if name.endswith("-full.dmp")]
        self.assertTrue(last_fulls, names)
        self.assertIn(last_fulls[-1].replace("-full", ""), minidumps[-1:])
        self.assertTrue(any("It holds only part of the memory: the dumps in %s may take %d MB." % (dumps, limit) in o
                            for o in outputs), outputs[1])
        self.assertEqual(os.stat(dumps).st_mode & 0o777, 0o700)
        self.assertFalse(os.path.exists(os.path.join(folder, "crashes")), "dumps went beside the executable")

    def test_no_full_dump_when_the_settings_keep_none(self):
        folder = self.new_folder()
        with open(os.path.join(folder, "crash.cfg"), "w") as f:
            f.write("set sv_crashDumpMaxFullDumps 0\n")
        _, server, output = self.crash("crashprobe_null_write", folder=folder)
        self.assertEqual(server.process.returncode, CRASH_EXIT_CODE, output)
        crashes = os.path.join(folder, "crashes")
        self.assertIn("No full dump was written: %s keeps none." % crashes, output)
        dumps = os.listdir(crashes)
        self.assertEqual(len(dumps), 1, dumps)
        self.assertFalse(dumps[0].endswith("-full.dmp"), dumps)

    def test_a_server_started_by_another_process_has_a_dump_server_of_its_own(self):
        first = self.start(self.new_folder())
        self.assertIsNotNone(harness.wait_for(lambda: dump_server_of(first)))
        self.assertTrue(first.wait_ready(), first.raw_output)

        # A shell that waits for its server stays that server's parent.
        folder = self.new_folder()
        shell = subprocess.Popen(["/bin/sh", "-c", '"$0" "$@"; exit $?', os.path.join(folder, "QuovanServer"),
                                  "+exec", "crash.cfg"], cwd=folder, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        second = harness.wait_for(lambda: next(iter(children_of(shell.pid)), None))
        try:
            self.assertIsNotNone(second, "the shell started no server")
            own = harness.wait_for(lambda: next((c for c in children_of(second)
                                         if any(a.startswith("-dumpserver:") for a in cmdline(c))), None))
            self.assertIsNotNone(own, "the server joined a dump server another process's server started")
            self.assertIn(f"-parentpid:{second}", cmdline(own))
        finally:
            if second:
                os.kill(second, signal.SIGKILL)
            shell.wait(timeout=20)
        self.assertIsNone(first.process.poll(), "the first server ended with the second")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
