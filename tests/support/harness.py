"""Helpers for end-to-end tests that run the real QuovanServer.

A test runs the server from a scratch folder that holds hard links to the
built binaries (and a link to the system folder `ostra`), plus the test's own
probe components, so that components.json can list them without touching the
build folder.
"""

import http.server
import json
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "code", "natives", "generators"))
from catalogue import name_hash  # noqa: E402

ANSI_ESCAPE = re.compile(r"\x1b\[[0-9;]*m")


def finished_lines(output):
    """The output up to its last line break: a line still being written (one
    print may reach the pipe in pieces) is not one yet."""
    return output[:output.rfind("\n") + 1]


def lines_on(output, channel):
    """The text of the finished console lines printed on the channel."""
    prefix = re.compile(r"^\[\s*" + re.escape(channel) + r"\] (.*)$")
    return [m.group(1) for m in map(prefix.match, finished_lines(output).splitlines()) if m]


def link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def own_system_folder(binary):
    """Replaces the scratch server folder's link to ostra with a folder tree of
    links to ostra's files, so a test can put files of its own in place of
    some. Returns that folder."""
    ostra = os.path.join(os.path.dirname(binary), "ostra")
    installed = os.path.realpath(ostra)
    os.unlink(ostra)
    for folder, _, files in os.walk(installed):
        relative = os.path.relpath(folder, installed)
        os.makedirs(os.path.join(ostra, relative), exist_ok=True)
        for name in files:
            os.symlink(os.path.join(folder, name), os.path.join(ostra, relative, name))
    return ostra


def one_at_a_time(text):
    """The one-at-a-time hash of the text's bytes, as written: the game
    channel's message types and connection-token hashes. The server's one
    name hash, as the natives catalogue's generators compute it."""
    return name_hash(text, fold_case=False)


def _first_ephemeral_port():
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        return int(f.read().split()[0])


# Numbers below the kernel's ephemeral range: no outgoing connection's
# source port and no bind to port 0 (of this or any other test) can take one
# between the check below and the server's own bind.
_PORT_CANDIDATES = range(10000, max(_first_ephemeral_port(), 20000))

# One abstract unix socket per port handed out, held until this process
# ends: the machine-wide claim that keeps other test processes off it.
_port_claims = []


def claimed_port(is_free):
    """A port no other test process holds that is_free(port) finds free."""
    for _ in range(1000):
        port = random.choice(_PORT_CANDIDATES)
        claim = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            claim.bind("\0quovan-test-port-%d" % port)
        except OSError:
            claim.close()
            continue
        if is_free(port):
            _port_claims.append(claim)
            return port
        claim.close()
    raise RuntimeError("no free port to claim")


def bindable(kind, host, port):
    """Whether a socket of this kind can bind host:port now."""
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    try:
        with socket.socket(family, kind) as s:
            s.bind((host, port))
        return True
    except OSError:
        return False


def free_port():
    """A port that is free on 127.0.0.1 for TCP and for UDP alike: a server
    binds both on one endpoint number."""
    return claimed_port(lambda port: bindable(socket.SOCK_STREAM, "127.0.0.1", port)
                        and bindable(socket.SOCK_DGRAM, "127.0.0.1", port))


def process_running(pid):
    """Whether the process exists and has not ended: a zombie its parent has
    not reaped yet counts as ended."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def rss_kib(pid):
    """The process's resident set, in KiB."""
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


FUTEX_SYSCALL = 202  # x86-64


def blocked_in_futex(pid):
    """Whether the process's main thread sits in a futex wait: then it rests,
    not inside the allocator or another piece of start-up work that a crash
    hook run on that thread would need again."""
    try:
        with open(f"/proc/{pid}/task/{pid}/syscall") as f:
            return f.read().split()[0] == str(FUTEX_SYSCALL)
    except (FileNotFoundError, IndexError):
        return False


CRASH_DUMP = re.compile(r"A dump can be found at (\S+\.dmp)\.")


def print_crash_stacks(output, binary):
    """Prints every thread's stack of each dump a crashed server names,
    read with lldb before the test's scratch folder and its dumps are gone."""
    for dump in CRASH_DUMP.findall(output):
        if os.path.exists(dump):
            print(f"--- stacks of {dump}\n{lldb_output(['-c', dump, binary])}", file=sys.stderr)


def lldb_output(target):
    try:
        result = subprocess.run(["lldb", "--batch"] + target + ["-o", "thread backtrace all"],
                                capture_output=True, text=True, timeout=60)
        return result.stdout + result.stderr
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"no stacks: {error}"


def wait_for_exit(process, timeout, output):
    """The process's exit code; fails the test with its output and its
    threads' stacks (lldb attached to it) when it has not ended in time, so a
    hang that shows once in many runs can be told from a slow machine."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        stacks = lldb_output(["-p", str(process.pid)])
        raise AssertionError(f"still running after {timeout} s\n--- output\n{output()}\n--- stacks\n{stacks}")


def wait_for(predicate, timeout=20.0):
    """The predicate's first true value within the time, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return None


def wait_for_tcp_port(port, timeout=20.0):
    """Whether 127.0.0.1:port accepts a connection before the time runs out:
    a server's TCP listen starts on its own loop a moment after the
    configuration asked for it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.02)
    return False


SAMPLE_ENDPOINT = '"0.0.0.0:30120"'


def run_in_own_namespaces(marker):
    """Re-runs this script in private user, mount and network namespaces
    (`unshare -rmn`) with a tmpfs of its own on /dev/shm and only `lo` up, for
    a run that needs a fixed port or machine-wide shared memory; returns inside
    them. `marker` names the environment variable that tells the runs apart."""
    if os.environ.get(marker) != "1":
        os.environ[marker] = "1"
        os.execvp("unshare", ["unshare", "-rmn", sys.executable] + sys.argv)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/dev/shm"], check=True)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


def write_tree(root, files):
    """Writes each {relative path: text} below root, making its folders."""
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def compile_dotnet(bin_dir, folder, assembly, source, references=()):
    """Compiles the C# source with mcs into folder/assembly (a resource's
    `<name>.net.dll`) against the server's managed core, leaving no source
    file behind."""
    core = os.path.join(bin_dir, "ostra", "clr2", "lib", "mono", "4.5", "Halvard.Core.dll")
    path = os.path.join(folder, os.path.splitext(assembly)[0] + ".cs")
    with open(path, "w") as f:
        f.write(source)
    try:
        subprocess.run(["mcs", "-nologo", "-target:library", "-r:" + core] +
                       ["-r:" + reference for reference in references] +
                       ["-out:" + os.path.join(folder, assembly), path], check=True)
    finally:
        os.remove(path)


def copy_sample_data(data_dir, target):
    """Copies the sample data folder; its server.cfg serves on a free loopback
    port instead of 30120. Returns the port."""
    shutil.copytree(data_dir, target)
    port = free_port()
    config = os.path.join(target, "server.cfg")
    with open(config) as f:
        text = f.read()
    if SAMPLE_ENDPOINT not in text:
        raise RuntimeError("the sample configuration no longer opens " + SAMPLE_ENDPOINT)
    with open(config, "w") as f:
        f.write(text.replace(SAMPLE_ENDPOINT, '"127.0.0.1:%d"' % port))
    return port


def make_server_folder(bin_dir, parent, probes):
    """A bin folder under parent with the build's files and the probe libraries.

    probes maps a component name to its built library."""
    folder = os.path.join(parent, "bin")
    os.mkdir(folder)
    for name in os.listdir(bin_dir):
        path = os.path.join(bin_dir, name)
        if os.path.isfile(path) and name != "components.json":
            link_or_copy(path, os.path.join(folder, name))
        elif os.path.isdir(path) and name == "ostra":
            os.symlink(os.path.abspath(path), os.path.join(folder, name))
    for name, library in probes.items():
        link_or_copy(library, os.path.join(folder, name + ".so"))
    with open(os.path.join(bin_dir, "components.json")) as f:
        components = json.load(f)
    with open(os.path.join(folder, "components.json"), "w") as f:
        json.dump(components + list(probes), f)
    return os.path.join(folder, "QuovanServer")


class Server:
    """A running server whose output is collected by a reader thread.

    `output` has the terminal colour sequences removed."""

    def __init__(self, binary, args, cwd, stdin=subprocess.DEVNULL, env=None):
        self.process = subprocess.Popen([binary] + args, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=env)
        self.lock = threading.Lock()
        self.chunks = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for chunk in iter(lambda: self.process.stdout.read1(4096), b""):
            with self.lock:
                self.chunks.append(chunk)

    @property
    def output(self):
        with self.lock:
            text = b"".join(self.chunks).decode(errors="replace")
        return ANSI_ESCAPE.sub("", text)

    @property
    def raw_output(self):
        """The bytes as the server wrote them, colour sequences and all."""
        with self.lock:
            return b"".join(self.chunks)

    def wait_for_output(self, text, timeout=20.0):
        """Whether the text appears in finished lines in time. A line still
        being written does not count: callers go on to read whole lines, and
        one print may reach the pipe in pieces."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in finished_lines(self.output):
                return True
            if self.process.poll() is not None:
                self.reader.join(5)
                return text in self.output
            time.sleep(0.02)
        return False

    def signal(self, sig, timeout=20.0):
        """Sends the signal once the server handles it: its loops install the
        handlers a moment after the configuration has run."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.process.poll() is None:
            with open(f"/proc/{self.process.pid}/status") as f:
                caught = next(int(line.split()[1], 16) for line in f if line.startswith("SigCgt:"))
            if caught & (1 << (sig - 1)):
                break
            time.sleep(0.02)
        self.process.send_signal(sig)

    def send(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def finish(self, timeout=20.0):
        code = wait_for_exit(self.process, timeout, lambda: self.output)
        self.reader.join(5)
        self.close()
        return code, self.output

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(5)
        self.close()

    def close(self):
        for stream in (self.process.stdin, self.process.stdout):
            if stream:
                stream.close()


class ServerTestCase(unittest.TestCase):
    """Tests whose servers run from one scratch server folder per class.

    A subclass sets bin_dir, probes (component name to built library) and
    scratch_prefix. The scratch folder sits in scratch_dir, or beside the
    first probe when that is not set; each test gets a working folder of its
    own (`cwd`), and every server it appends to `servers` is killed when the
    test ends."""

    bin_dir = None
    probes = {}
    scratch_prefix = "quovan-"
    scratch_dir = None

    @classmethod
    def setUpClass(cls):
        folder = cls.scratch_dir or os.path.dirname(os.path.abspath(next(iter(cls.probes.values()))))
        cls.root = tempfile.mkdtemp(prefix=cls.scratch_prefix, dir=folder)
        cls.binary = make_server_folder(cls.bin_dir, cls.root, cls.probes)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.cwd = tempfile.mkdtemp(dir=self.root)
        self.servers = []
        # A cleanup, not tearDown: it also runs when a subclass's setUp fails
        # after starting a server, which is where start-up crashes show.
        self.addCleanup(self._stop_servers)

    def _stop_servers(self):
        for server in self.servers:
            server.kill()
            print_crash_stacks(server.output, self.binary)


class UploadEndpoint:
    """A loopback HTTP endpoint that stands in for the crash-report service:
    it keeps every POST as (path, body) in `received` and answers with the
    given status and body. Use it as a context manager."""

    def __init__(self, status, reply):
        received = self.received = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                received.append((self.path, self.rfile.read(int(self.headers["Content-Length"]))))
                self.send_response(status)
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
