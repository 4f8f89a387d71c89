"""Players of stock ENet joining a big server all at once.

`BigServer` runs a QuovanServer in big mode (Tandem on) with one endpoint for
HTTP and UDP; `Burst` drives the JoinBurst program against it: in each round
every player posts initConnect at the same moment and connects over ENet
(a host of its own, as a real player has) the moment its own answer is in.
Run with /usr/bin/python3.
"""

import hashlib
import hmac
import json
import os
import shutil
import subprocess
import tempfile
import threading
import urllib.parse
import urllib.request

from harness import Server, free_port, make_server_folder, rss_kib, wait_for_tcp_port, write_tree

SECRET = "burst-secret"

# A resource that sends every "scale:echo" event back to the player that
# sent it (the event's source), as the JoinBurst program's events expect.
ECHO_RESOURCE = {
    "kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n",
    "server.lua": "RegisterNetEvent('scale:echo', function(value)\n"
                  "\tTriggerClientEvent('scale:echo', source, value)\nend)\n",
}


def ticket(guid, name):
    return hmac.new(SECRET.encode(), (guid + "\n" + name).encode(), hashlib.sha256).hexdigest()


class BigServer:
    """A QuovanServer in big mode with `slots` client slots; `resources`
    maps a started resource's name to its files (name to text), `settings`
    are further lines of its configuration, `cores` names the
    processors the server may run on (taskset's list) and `env` is the
    server's environment."""

    def __init__(self, binary, cwd, slots=300, resources=None, cores=None, settings="", env=None):
        self.port = free_port()
        files = {
            "resources/[managers]/sessionmanager/kymanifest.lua": "ky_version 'cerulean'\ngame 'gta5'\n",
            "server.cfg": 'endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n'
                          'set sv_secret "%s"\nset sv_maxClients %d\n' % (self.port, self.port, SECRET, slots),
        }
        files["server.cfg"] += settings
        for name, resource_files in (resources or {}).items():
            for file_name, text in resource_files.items():
                files["resources/%s/%s" % (name, file_name)] = text
            files["server.cfg"] += "ensure %s\n" % name
        write_tree(cwd, files)
        args = ["+set", "tandem", "on", "+exec", "server.cfg"]
        if cores is not None:
            # taskset runs the server in its own process, so the pid is the server's.
            args = ["-c", cores, binary] + args
            binary = "/usr/bin/taskset"
        self.server = Server(binary, args, cwd, stdin=subprocess.PIPE, env=env)

    def ready(self):
        return self.server.wait_for_output("Started resource sessionmanager") and wait_for_tcp_port(self.port)

    def players(self):
        with urllib.request.urlopen("http://127.0.0.1:%d/players.json" % self.port, timeout=20) as response:
            return json.loads(response.read())

    def perf(self):
        """The server's metrics, as /perf/ serves them."""
        with urllib.request.urlopen("http://127.0.0.1:%d/perf/" % self.port, timeout=20) as response:
            return response.read().decode()

    def thread_cpu_seconds(self):
        """User and system time by thread name (threads of one name summed)."""
        times = {}
        tasks = "/proc/%d/task" % self.server.process.pid
        for task in os.listdir(tasks):
            try:
                with open(os.path.join(tasks, task, "stat")) as f:
                    name, fields = f.read().split("(", 1)[1].rsplit(")", 1)
            except OSError:
                continue  # a thread that just ended
            fields = fields.split()
            times[name] = times.get(name, 0) + (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        return times

    def rss_kib(self):
        return rss_kib(self.server.process.pid)


class Burst:
    """The JoinBurst program against one server, on the processors in
    `cores` (taskset's list) when given."""

    def __init__(self, program, port, join_wait_ms=20000, leave_wait_ms=10000, cores=None):
        self.port = port
        self.join_wait_ms = join_wait_ms
        self.leave_wait_ms = leave_wait_ms
        command = [program, "127.0.0.1", str(port)]
        if cores is not None:
            command = ["/usr/bin/taskset", "-c", cores] + command
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lock = threading.Lock()

    def say(self, line):
        with self.lock:
            self.process.stdin.write(line + "\n")
            self.process.stdin.flush()

    def read_until(self, prefix):
        lines = []
        for line in self.process.stdout:
            lines.append(line.strip())
            if line.startswith(prefix):
                return lines
        raise RuntimeError("JoinBurst ended: %r" % lines)

    def admit(self, guid, name, refusals, tokens=None):
        fields = {"method": "initConnect", "guid": guid, "name": name, "ticket": ticket(guid, name)}
        url = "http://127.0.0.1:%d/client" % self.port
        try:
            with urllib.request.urlopen(url, urllib.parse.urlencode(fields).encode(), timeout=30) as response:
                documents = [json.loads(line) for line in response.read().decode().split("\r\n") if line]
        except OSError as error:
            refusals.append((guid, repr(error)))
            return
        if not documents or "token" not in documents[-1]:
            refusals.append((guid, documents))
            return
        line = "join %s %s" % (guid, documents[-1]["token"])
        if tokens is None:
            self.say(line)
        else:
            tokens.append(line)

    def round(self, first_guid, players, together=False):
        """(the program's lines up to "joins N lost M", the initConnects
        that were refused): every player posts at once and joins on its
        answer, or, `together`, once every answer is in, all in one
        moment."""
        refusals = []
        tokens = [] if together else None
        start = threading.Barrier(players)

        def player(index):
            start.wait()
            self.admit(str(first_guid + index), "p%d" % index, refusals, tokens)
        threads = [threading.Thread(target=player, args=(i,)) for i in range(players)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        if together:
            self.say("\n".join(tokens))
        self.say("wait %d" % self.join_wait_ms)
        return self.read_until("joins "), refusals

    def leave(self):
        """How many joined players saw their quit acknowledged."""
        self.say("leave %d" % self.leave_wait_ms)
        return int(self.read_until("left ")[-1].split()[1])

    def keepalive(self, ms):
        """Every joined player asks the time every `ms` milliseconds."""
        self.say("keepalive %d" % ms)

    def events(self, rate):
        """Every joined player sends `rate` echoed events a second."""
        self.say("events %d" % rate)

    def count(self, wait_ms=5000):
        """(events sent, events echoed) once the echoes are in or the wait
        is over."""
        self.say("count %d" % wait_ms)
        words = self.read_until("events ")[-1].split()
        return int(words[2]), int(words[4])

    def close(self):
        if self.process.poll() is None:
            self.say("quit")
            self.process.wait(30)
        self.process.stdin.close()
        self.process.stdout.close()


def start_run(bin_dir, prefix):
    """(a scratch folder of the run, the server binary linked into it, the
    empty folder the server runs in)."""
    root = tempfile.mkdtemp(prefix=prefix)
    binary = make_server_folder(bin_dir, root, {})
    cwd = os.path.join(root, "run")
    os.mkdir(cwd)
    return root, binary, cwd


def end_run(burst, big, root):
    """Lets the players and the server go (either may be None) and removes
    the run's folder."""
    if burst:
        burst.close()
    if big:
        big.server.kill()
    shutil.rmtree(root, ignore_errors=True)
