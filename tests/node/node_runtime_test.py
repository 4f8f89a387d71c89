#!/usr/bin/env python3
"""The JavaScript runtime end to end.

Runs the real QuovanServer on resource trees written by the test: a
resource with `server_script 'main.js'` prints on its own channel, trades
events and function references with a Lua resource, calls natives by hash,
runs the runtime's timers from the tick, completes Node's file, crypto and
fetch work with its runtime current, forks a child that runs as Node.js,
survives its own errors and twenty stop/start cycles; the monitor-mode rule
keeps children away from the server's standard input; and
`QuovanServer --start-node x.js` runs x.js as Node.js.
"""

import http.server
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, lines_on, one_at_a_time, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

JS_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'main.js'\n"
LUA_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"

GET_GAME_TIMER = one_at_a_time("get_game_timer")
GET_CURRENT_RESOURCE_NAME = one_at_a_time("get_current_resource_name")

# The JavaScript resource: everything it sees is printed on script:jsres.
JSRES = r"""
const fs = require('fs');
const path = require('path');
const current = () => Ostra.InvokeNative(%(name)d, Ostra.ResultAsString());

console.log('jsres runs', typeof require('fs').readFile, process.isOstraAltMode, current());
const timer = Ostra.InvokeNative(%(timer)d, Ostra.ResultAsLong());
console.log('jsres game timer', typeof timer, timer > 0);

AddEventHandler('jsres:greet', (who, count, nested, reply) => {
  console.log('jsres heard', who, count, nested.a, nested.b.join('+'), source === '' ? 'server' : source);
  console.log('jsres reply says', reply('js', (x) => x * 2));
  TriggerEvent('luares:back', 'from js', [1, 2.5, 'three'], { key: 'value' });
});

const started = process.hrtime.bigint();
setTimeout(() => {
  const waited = Number((process.hrtime.bigint() - started) / 1000000n);
  console.log('jsres timeout waited enough', waited >= 200);
}, 200);
const cancelled = setTimeout(() => console.log('jsres cancelled timer ran'), 50);
clearTimeout(cancelled);

fs.readFile(__filename, (error, data) => console.log('jsres readFile', error === null, data.length > 0, current()));
require('crypto').randomBytes(16, (error, bytes) => console.log('jsres randomBytes', bytes.length, current()));
fetch('http://127.0.0.1:%(port)d/hello')
  .then((response) => response.text())
  .then((text) => console.log('jsres fetch', text, current()));

AddEventHandler('jsres:fail', () => {
  throw new Error('handler failure');
});
setTimeout(() => TriggerEvent('jsres:fail'), 20);
setTimeout(() => fs.readFile(__filename, () => { throw new Error('callback failure'); }), 30);
setTimeout(() => console.log('jsres still runs'), 300);

const child = require('child_process').fork(path.join(__dirname, 'child.js'));
child.on('message', (message) => console.log('jsres child says', JSON.stringify(message)));
child.send({ ask: 'hello' });
"""

CHILD = r"""
process.isOstraAltMode = false;
process.on('message', (message) => {
  setTimeout(() => {
    process.send({ alt: process.isOstraAltMode, timeout: typeof setTimeout, execArgv: process.execArgv,
                   got: message.ask });
    process.disconnect();
  }, 10);
});
"""

LUARES = r"""
AddEventHandler('luares:back', function(text, list, map)
  print('luares got', text, list[1], list[2], list[3], map.key)
end)
Ostra.CreateThread(function()
  Ostra.Wait(100)
  TriggerEvent('jsres:greet', 'lua', 42, { a = 1, b = { 'x', 'y' } }, function(from, double)
    return from .. ' doubled ' .. double(21)
  end)
end)
"""

# Asks children for what their standard input is, with and without input.
MONITOR = r"""
const { spawn, spawnSync } = require('child_process');
const inherited = spawn('sh', ['-c', 'readlink /proc/self/fd/0'], { stdio: ['inherit', 'pipe', 'inherit'] });
let seen = '';
inherited.stdout.on('data', (data) => { seen += data; });
inherited.on('close', () => {
  const fed = spawnSync('sh', ['-c', 'wc -c'], { input: 'hello' }).stdout.toString().trim();
  console.log('monitor child stdin', seen.trim().startsWith('/dev/null') ? 'none' : 'inherited', 'fed', fed);
});
"""

# Prints every 20 ms with the run it belongs to.
CYCLED = r"""
const run = Date.now() + '-' + Math.random();
setInterval(() => console.log('cycled tick', run), 20);
console.log('cycled started', run);
"""

MARKER = "setTimeout(() => console.log('marker waited'), 300);\n"

# Timers made in the order a, b, c, d, e, x but due in the order d
# (setImmediate), the clearing of x (1 ms), b and c (5 ms, made in that
# order), e (20 ms), a (40 ms); x, cleared before its turn, never runs. The
# main chunk holds its thread until all are due, so one tick runs them all.
TIMERS = r"""
const order = [];
const mark = (name) => () => order.push(name);
setTimeout(mark('a'), 40);
setTimeout(mark('b'), 5);
setTimeout(mark('c'), 5);
setImmediate(mark('d'));
setTimeout(mark('e'), 20);
const cleared = setTimeout(mark('x'), 10);
setTimeout(() => clearTimeout(cleared), 1);
const resume = Date.now() + 60;
while (Date.now() < resume) {}
setTimeout(() => console.log('timer order', order.join('')), 100);
"""

# Bytes that are no UTF-8 reach JavaScript as Buffers and come back to Lua
# unchanged: in an event, through a Lua function reference and as the
# argument and result of a JavaScript one. Valid UTF-8 stays text.
LUABIN = r"""
local blob = '\0\1\2binary\255'
local packed = msgpack.pack({ n = 1, s = 'x' })
local text = 'caf\195\169'
AddEventHandler('luabin:back', function(back, backText, backPacked, echo)
	print('luabin back', #back, back == blob, backText == text, backPacked == packed)
	local echoed = echo(blob)
	print('luabin echoed', #echoed, echoed == blob)
end)
Ostra.CreateThread(function()
	Ostra.Wait(100)
	print('luabin sends', #blob, #packed)
	TriggerEvent('jsbin:echo', blob, text, packed, function(value) return value end)
end)
"""

JSBIN = r"""
AddEventHandler('jsbin:echo', (blob, text, packed, identity) => {
  console.log('jsbin got', Buffer.isBuffer(blob), blob.length, typeof text, text, Buffer.isBuffer(packed));
  const through = identity(blob);
  console.log('jsbin through lua', Buffer.isBuffer(through), Buffer.compare(through, blob) === 0);
  TriggerEvent('luabin:back', blob, text, packed, (value) => value);
});
"""


class Hello(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"hello over loopback"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


class NodeRuntimeTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-node-"
    scratch_dir = SCRATCH_DIR

    def start_server(self, tree, config, args=(), env=None):
        write_tree(self.cwd, tree)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write(config)
        server = Server(self.binary, list(args) + ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE, env=env)
        self.servers.append(server)
        return server

    def wait_for(self, server, text, timeout=30.0):
        self.assertTrue(server.wait_for_output(text, timeout), server.output)

    def test_a_javascript_resource_trades_events_references_and_natives_with_lua(self):
        web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Hello)
        threading.Thread(target=web.serve_forever, daemon=True).start()
        self.addCleanup(web.server_close)
        self.addCleanup(web.shutdown)
        script = JSRES % {"name": GET_CURRENT_RESOURCE_NAME, "timer": GET_GAME_TIMER, "port": web.server_address[1]}
        server = self.start_server({
            "resources/[test]/jsres/kymanifest.lua": JS_MANIFEST,
            "resources/[test]/jsres/main.js": script,
            "resources/[test]/jsres/child.js": CHILD,
            "resources/[test]/luares/kymanifest.lua": LUA_MANIFEST,
            "resources/[test]/luares/server.lua": LUARES,
        }, "ensure jsres\nensure luares\n")
        for text in ("luares got", "jsres timeout waited", "jsres readFile", "jsres randomBytes", "jsres fetch",
                     "jsres child says", "jsres still runs", "callback failure"):
            self.wait_for(server, text)
        output = server.output
        js = lines_on(output, "script:jsres")
        lua = lines_on(output, "script:luares")

        self.assertIn("jsres runs function false jsres", js)
        self.assertIn("jsres game timer number true", js)
        self.assertIn("jsres heard lua 42 1 x+y server", js)
        self.assertIn("jsres reply says js doubled 42", js)
        self.assertIn("luares got\tfrom js\t1\t2.5\tthree\tvalue", lua)

        self.assertIn("jsres timeout waited enough true", js)
        self.assertNotIn("jsres cancelled timer ran", output)

        # Node's callbacks run with the resource's runtime current.
        self.assertIn("jsres readFile true true jsres", js)
        self.assertIn("jsres randomBytes 16 jsres", js)
        self.assertIn("jsres fetch hello over loopback jsres", js)

        said = next(line for line in js if line.startswith("jsres child says"))
        self.assertEqual(json.loads(said[len("jsres child says "):]),
                         {"alt": True, "timeout": "function", "execArgv": ["--start-node", "--start-node"],
                          "got": "hello"})

        # Errors are printed with their stack; the resource runs on.
        text = "\n".join(js)
        self.assertIn("SCRIPT ERROR: Error: handler failure", text)
        self.assertIn("SCRIPT ERROR: Error: callback failure", text)
        self.assertRegex(text, r"handler failure\n\s+at .*main\.js:\d+")
        self.assertIn("jsres still runs", js)
        self.assertIsNone(server.process.poll(), output)

        server.signal(signal.SIGINT)
        code, output = server.finish()
        self.assertEqual(code, 1, output)

    def test_timers_due_in_one_tick_run_in_the_order_they_fell_due(self):
        server = self.start_server({
            "resources/[test]/jstimers/kymanifest.lua": JS_MANIFEST,
            "resources/[test]/jstimers/main.js": TIMERS,
        }, "ensure jstimers\n")
        self.wait_for(server, "timer order")
        self.assertIn("timer order dbcea", lines_on(server.output, "script:jstimers"))

    def test_bytes_that_are_no_utf8_cross_between_lua_and_javascript_unchanged(self):
        server = self.start_server({
            "resources/[test]/luabin/kymanifest.lua": LUA_MANIFEST,
            "resources/[test]/luabin/server.lua": LUABIN,
            "resources/[test]/jsbin/kymanifest.lua": JS_MANIFEST,
            "resources/[test]/jsbin/main.js": JSBIN,
        }, "ensure jsbin\nensure luabin\n")
        self.wait_for(server, "luabin echoed")
        lua = lines_on(server.output, "script:luabin")
        js = lines_on(server.output, "script:jsbin")

        self.assertIn("luabin sends\t10\t8", lua)
        self.assertIn("jsbin got true 10 string caf\u00e9 true", js)
        self.assertIn("jsbin through lua true true", js)
        self.assertIn("luabin back\t10\ttrue\ttrue\ttrue", lua)
        self.assertIn("luabin echoed\t10\ttrue", lua)

    def test_stopped_resources_never_fire_their_timers_and_memory_levels_off(self):
        server = self.start_server({
            "resources/[test]/cycled/kymanifest.lua": JS_MANIFEST,
            "resources/[test]/cycled/main.js": CYCLED,
            "resources/[test]/marker/kymanifest.lua": JS_MANIFEST,
            "resources/[test]/marker/main.js": MARKER,
        }, "ensure cycled\n")
        self.wait_for(server, "cycled tick")
        resident = {}
        for cycle in range(1, 21):
            stops = server.output.count("Stopping resource cycled")
            server.send("stop cycled")
            deadline = time.monotonic() + 20
            while server.output.count("Stopping resource cycled") <= stops and time.monotonic() < deadline:
                time.sleep(0.02)
            starts = server.output.count("cycled started")
            server.send("start cycled")
            deadline = time.monotonic() + 20
            while server.output.count("cycled started") <= starts and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertGreater(server.output.count("cycled started"), starts, server.output)
            if cycle in (5, 20):
                resident[cycle] = resident_kib(server.process.pid)

        # Every tick after a stop belongs to a later run.
        runs = []
        for line in lines_on(server.output, "script:cycled"):
            kind, _, run = line.rpartition(" ")
            if kind == "cycled started":
                runs.append(run)
            elif kind == "cycled tick":
                self.assertEqual(run, runs[-1], "a stopped run's timer fired")

        server.send("stop cycled")
        server.send("ensure marker")
        self.wait_for(server, "marker waited")
        after_stop = server.output.rsplit("Stopping resource cycled", 1)[-1]
        self.assertNotIn("cycled tick", after_stop)

        # Fifteen more cycles after the fifth add little: environments are
        # freed with their resources.
        self.assertLess(resident[20] - resident[5], 64 * 1024, resident)

    def test_children_get_no_console_input_in_monitor_mode_only(self):
        tree = {
            "resources/[test]/monitored/kymanifest.lua": JS_MANIFEST,
            "resources/[test]/monitored/main.js": MONITOR,
        }
        cases = [
            ("sv_kydkMode 1", ["+set", "sv_kydkMode", "1"], None, "monitor child stdin none fed 0"),
            ("stock", [], None, "monitor child stdin inherited fed 5"),
            ("variable true", [], "true", "monitor child stdin inherited fed 5"),
            ("variable '1 '", [], "1 ", "monitor child stdin inherited fed 5"),
        ]
        for name, args, variable, expected in cases:
            with self.subTest(name):
                env = dict(os.environ)
                env.pop("NODE_KEZ_IS_MONITOR_MODE", None)
                if variable is not None:
                    env["NODE_KEZ_IS_MONITOR_MODE"] = variable
                server = self.start_server(tree, "ensure monitored\n", args, env)
                server.process.stdin.write(b"typed at the console\n")
                server.process.stdin.flush()
                self.wait_for(server, "monitor child stdin")
                self.assertIn(expected, lines_on(server.output, "script:monitored"), server.output)
                server.kill()

    def test_start_node_runs_a_script_as_node_and_exits_with_its_code(self):
        script = os.path.join(self.cwd, "x.js")
        with open(script, "w") as f:
            f.write("console.log('as node', process.isOstraAltMode, typeof setTimeout, JSON.stringify(process.execArgv));\n"
                    "setTimeout(() => { process.exitCode = 3; }, 10);\n")
        result = subprocess.run([self.binary, "--start-node", script], cwd=self.cwd, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 3, result)
        self.assertIn(b'as node true function ["--start-node","--start-node"]', result.stdout, result)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
