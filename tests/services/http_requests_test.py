#!/usr/bin/env python3
"""HTTP requests from scripts, against a loopback Python http.server.

Every runtime (Lua 5.4, Lua 5.3, JavaScript with a callback and as a
promise, .NET) makes the same requests: a GET, a POST with a body and
headers both ways, a redirect followed and one not, a 404, a response over
the 16 MiB limit, a server that never answers (a short time-out asked for
by the request), a refused connection and a URL that is not http; each
gives the documented status, body and error text to the callback.
A redirect loop ends after 10 redirections. Also: at most 64 requests of
a resource are in flight and the rest wait; requests to a slow host wait
their turn without losing their time-out; a resource that stops gets no
callbacks.
"""

import http.server
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, compile_dotnet, free_port, lines_on, wait_for, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

LUA54_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"
LUA53_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n"
JS_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'main.js'\n"
DOTNET_MANIFEST = "ky_version 'cerulean'\ngame 'gta5'\nserver_script 'Http.net.dll'\n"

LIMIT = 16 * 1024 * 1024


class Backend:
    """The loopback web service the scripts call. `release` lets the
    requests that are never answered go (at the end of the test)."""

    def __init__(self, host="127.0.0.1"):
        self.release = threading.Event()
        self.answered = []
        self.loops = 0
        # Requests being answered at once on /slow/, and the most seen.
        self.slow_now = 0
        self.slow_most = 0
        self.lock = threading.Lock()
        backend = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def reply(self, status, body, headers=()):
                self.send_response(status)
                for name, value in headers:
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                try:
                    self.wfile.write(body)
                except OSError:
                    # The client went away: a cancelled request.
                    return

            def do_GET(self):
                if self.path == "/get":
                    self.reply(200, b"hello")
                elif self.path == "/redirect":
                    self.reply(302, b"moved", [("Location", "/get")])
                elif self.path == "/missing":
                    self.reply(404, b"not here")
                elif self.path == "/huge":
                    self.send_response(200)
                    self.send_header("Content-Length", str(LIMIT + 1))
                    self.end_headers()
                    piece = b"h" * 65536
                    try:
                        for _ in range(LIMIT // len(piece)):
                            self.wfile.write(piece)
                        self.wfile.write(b"!")
                    except OSError:
                        pass
                elif self.path == "/silent":
                    backend.release.wait(60)
                elif self.path == "/loop":
                    with backend.lock:
                        backend.loops += 1
                    self.reply(302, b"again", [("Location", "/loop")])
                elif self.path.startswith("/slow/"):
                    # /slow/<milliseconds>: answered after that long.
                    with backend.lock:
                        backend.slow_now += 1
                        backend.slow_most = max(backend.slow_most, backend.slow_now)
                    time.sleep(int(self.path.split("/")[2]) / 1000)
                    with backend.lock:
                        backend.slow_now -= 1
                    self.reply(200, b"slow")
                    backend.answered.append(self.path)
                else:
                    self.reply(200, b"other " + self.path.encode())

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                text = b"%s %s %s %s %s" % (self.command.encode(), body, self.headers.get("X-Token", "-").encode(),
                                            self.headers.get("Content-Type", "-").encode(),
                                            self.headers.get("Content-Length", "none").encode())
                self.reply(201, text, [("X-Reply", "yes")])

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer((host, 0), Handler)
        self.httpd.daemon_threads = True
        self.url = "http://%s:%d" % (host, self.httpd.server_address[1])
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.release.set()
        self.httpd.shutdown()
        self.httpd.server_close()


# Every runtime prints one line per case: case|name|status|body|X-Reply|error,
# with a long body given as #length and nothing as nil.
LUA = r"""
local base, refused = '%(base)s', '%(refused)s'
local function show(name)
	return function(status, body, headers, errorText)
		local shown = body == nil and 'nil' or (#body > 100 and ('#' .. #body) or body)
		local reply = headers and headers['X-Reply'] or 'nil'
		print(('case|%%s|%%d|%%s|%%s|%%s'):format(name, status, shown, reply, tostring(errorText)))
	end
end
PerformHttpRequest(base .. '/get', show('get'))
PerformHttpRequest(base .. '/echo', show('post'), 'POST', 'a=1&b=2', { ['X-Token'] = 't1', ['Content-Type'] = 'text/plain' },
	{ responseHeaders = true })
PerformHttpRequest(base .. '/echo', show('emptypost'), 'POST')
PerformHttpRequest(base .. '/redirect', show('redirect'))
PerformHttpRequest(base .. '/redirect', show('noredirect'), 'GET', '', {}, { followLocation = false })
PerformHttpRequest(base .. '/missing', show('missing'))
PerformHttpRequest(base .. '/loop', show('loop'))
PerformHttpRequest(base .. '/huge', show('huge'))
PerformHttpRequest(base .. '/silent', show('silent'), 'GET', '', {}, { timeout = 500 })
PerformHttpRequest(refused .. '/', show('refused'))
print('case|bad|' .. PerformHttpRequest('file:///etc/passwd', show('bad')))
"""

JS = r"""
const base = '%(base)s';
const refused = '%(refused)s';
const show = (name) => (status, body, headers, errorText) => {
  const text = body == null ? 'nil' : String(body);
  const shown = body == null ? 'nil' : (text.length > 100 ? '#' + body.length : text);
  const reply = headers && headers['X-Reply'] ? headers['X-Reply'] : 'nil';
  console.log(`case|${name}|${status}|${shown}|${reply}|${errorText == null ? 'nil' : errorText}`);
};
PerformHttpRequest(base + '/get', show('get'));
PerformHttpRequest(base + '/echo', show('post'), 'POST', 'a=1&b=2', { 'X-Token': 't1', 'Content-Type': 'text/plain' },
  { responseHeaders: true });
PerformHttpRequest(base + '/echo', show('emptypost'), 'POST');
PerformHttpRequest(base + '/redirect', show('redirect'));
PerformHttpRequest(base + '/redirect', show('noredirect'), 'GET', '', {}, { followLocation: false });
PerformHttpRequest(base + '/missing', show('missing'));
PerformHttpRequest(base + '/loop', show('loop'));
PerformHttpRequest(base + '/huge', show('huge'));
PerformHttpRequest(base + '/silent', show('silent'), 'GET', '', {}, { timeout: 500 });
PerformHttpRequest(refused + '/', show('refused'));
console.log('case|bad|' + PerformHttpRequest('file:///etc/passwd', show('bad')));
(async () => {
  const answer = await PerformHttpRequest(base + '/echo', null, 'POST', 'p', { 'X-Token': 'pt' }, { responseHeaders: true });
  console.log(`promise|post|${answer.status}|${answer.body}|${answer.headers['X-Reply']}|${answer.error}`);
  const missing = await PerformHttpRequest(base + '/missing');
  console.log(`promise|missing|${missing.status}|${missing.body}|${missing.error}`);
  try {
    await PerformHttpRequest(refused + '/');
    console.log('promise|refused|resolved');
  } catch (error) {
    console.log(`promise|refused|rejected|${error.message}`);
  }
})();
"""

DOTNET = r"""
using System;
using System.Collections.Generic;
using System.Threading.Tasks;
using Halvard.Core;

public class Http : BaseScript
{
    static HttpResponseCallback Show(string name)
    {
        return (status, body, headers, error) =>
        {
            string shown = body == null ? "nil" : (body.Length > 100 ? "#" + body.Length : body);
            string reply = headers != null && headers.ContainsKey("X-Reply") ? headers["X-Reply"] : "nil";
            Print(string.Format("case|{0}|{1}|{2}|{3}|{4}", name, status, shown, reply, error ?? "nil"));
        };
    }

    public Http()
    {
        string b = "%(base)s", refused = "%(refused)s";
        var none = new Dictionary<string, string>();
        PerformHttpRequest(b + "/get", Show("get"));
        PerformHttpRequest(b + "/echo", Show("post"), "POST", "a=1&b=2",
            new Dictionary<string, string> { { "X-Token", "t1" }, { "Content-Type", "text/plain" } },
            new Dictionary<string, object> { { "responseHeaders", true } });
        PerformHttpRequest(b + "/echo", Show("emptypost"), "POST");
        PerformHttpRequest(b + "/redirect", Show("redirect"));
        PerformHttpRequest(b + "/redirect", Show("noredirect"), "GET", "", none,
            new Dictionary<string, object> { { "followLocation", false } });
        PerformHttpRequest(b + "/missing", Show("missing"));
        PerformHttpRequest(b + "/loop", Show("loop"));
        PerformHttpRequest(b + "/huge", Show("huge"));
        PerformHttpRequest(b + "/silent", Show("silent"), "GET", "", none,
            new Dictionary<string, object> { { "timeout", 500 } });
        PerformHttpRequest(refused + "/", Show("refused"));
        Print("case|bad|" + PerformHttpRequest("file:///etc/passwd", Show("bad")));
        Awaiting(b, refused);
    }

    async void Awaiting(string b, string refused)
    {
        HttpResponse posted = await PerformHttpRequestAsync(b + "/echo", "POST", "p",
            new Dictionary<string, string> { { "X-Token", "pt" } }, new Dictionary<string, object> { { "responseHeaders", true } });
        Print(string.Format("task|post|{0}|{1}|{2}|{3}|{4}", posted.Status, posted.Body, posted.Headers["X-Reply"],
            posted.Error ?? "nil", ResourceName));
        HttpResponse failed = await PerformHttpRequestAsync(refused + "/");
        Print(string.Format("task|refused|{0}|{1}|{2}", failed.Status, failed.Body ?? "nil", failed.Error));
    }
}
"""

# Expected per case: status, body, X-Reply, a text the error holds (None: no error).
EXPECTED = {
    "get": ("200", "hello", "nil", None),
    "post": ("201", "POST a=1&b=2 t1 text/plain 7", "yes", None),
    "emptypost": ("201", "POST  - - 0", "nil", None),
    "redirect": ("200", "hello", "nil", None),
    "noredirect": ("302", "moved", "nil", None),
    "missing": ("404", "not here", "nil", "HTTP 404"),
    "loop": ("0", "nil", "nil", "CURL error code 47"),
    "huge": ("0", "nil", "nil", "The response is larger than 16777216 bytes; it was cut off there."),
    "silent": ("0", "nil", "nil", "CURL error code 28"),
    "refused": ("0", "nil", "nil", "CURL error code 7"),
}

LIMITS = r"""
local silent, quick, count = '%(silent)s', '%(quick)s', %(count)d
local start = GetGameTimer()
for i = 1, count do
	PerformHttpRequest(silent, function() end, 'GET', '', {}, { timeout = 5000 })
end
PerformHttpRequest(quick, function(status)
	print('quick', status, GetGameTimer() - start)
end)
"""

# Requests that wait for the host longer than their time-out, each answered
# well within it once it is sent.
PATIENT = r"""
local url, count, ok = '%(url)s', %(count)d, 0
local failures = {}
for i = 1, count do
	PerformHttpRequest(url, function(status, body, headers, errorText)
		if status == 200 then
			ok = ok + 1
		else
			failures[#failures + 1] = tostring(errorText)
		end
		if ok + #failures == count then
			print(('patient %%d ok, failed: %%s'):format(ok, table.concat(failures, '; ')))
		end
	end, 'GET', '', {}, { timeout = %(timeout)d })
end
"""

STOPPER = r"""
PerformHttpRequest('%(base)s/slow/2000', function() print('stopper callback') end)
PerformHttpRequest('%(base)s/silent', function() print('stopper callback') end, 'GET', '', {}, { timeout = 2000 })
print('sent')
"""


class HttpRequestsTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-http-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        self.backend = Backend()
        self.addCleanup(self.backend.close)

    def start(self, files, config):
        files = dict(files)
        files["server.cfg"] = config
        write_tree(self.cwd, files)
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        return server

    def stop(self, server):
        server.signal(signal.SIGINT)
        code, _ = server.finish()
        self.assertEqual(code, 1, server.output)

    def check_cases(self, lines, output):
        cases = {}
        for line in lines:
            if line.startswith("case|"):
                parts = line.split("|", 5)
                cases[parts[1]] = parts[2:]
        self.assertEqual(cases.get("bad"), ["-1"], output)
        for name, (status, body, reply, error) in EXPECTED.items():
            with self.subTest(case=name):
                self.assertIn(name, cases, output)
                got = cases[name]
                self.assertEqual(got[:3], [status, body, reply], (name, got))
                if error is None:
                    self.assertIn(got[3], ("nil",), (name, got))
                else:
                    self.assertIn(error, got[3], (name, got))

    def test_every_runtime_gets_the_documented_outcome_of_each_request(self):
        refused = "http://127.0.0.1:%d" % free_port()
        values = {"base": self.backend.url, "refused": refused}
        files = {
            "resources/lua54res/kymanifest.lua": LUA54_MANIFEST,
            "resources/lua54res/server.lua": LUA % values,
            "resources/lua53res/kymanifest.lua": LUA53_MANIFEST,
            "resources/lua53res/server.lua": LUA % values,
            "resources/jsres/kymanifest.lua": JS_MANIFEST,
            "resources/jsres/main.js": JS % values,
            "resources/netres/kymanifest.lua": DOTNET_MANIFEST,
        }
        write_tree(self.cwd, files)
        folder = os.path.join(self.cwd, "resources", "netres")
        compile_dotnet(BIN_DIR, folder, "Http.net.dll", DOTNET % values)
        server = self.start({}, "ensure lua54res\nensure lua53res\nensure jsres\nensure netres\n")

        def all_reported():
            output = server.output
            return all(sum(1 for line in lines_on(output, "script:" + name) if line.startswith("case|"))
                       >= len(EXPECTED) + 1 for name in ("lua54res", "lua53res", "jsres", "netres")) \
                and "promise|refused" in output and "task|refused" in output
        self.assertTrue(wait_for(all_reported, timeout=60), server.output)
        output = server.output
        for name in ("lua54res", "lua53res", "jsres", "netres"):
            with self.subTest(runtime=name):
                self.check_cases(lines_on(output, "script:" + name), output)
        js = lines_on(output, "script:jsres")
        self.assertIn("promise|post|201|POST p pt application/x-www-form-urlencoded 1|yes|null", js)
        self.assertIn("promise|missing|404|not here|HTTP 404", js)
        self.assertTrue(any(line.startswith("promise|refused|rejected|") and "CURL error code 7" in line
                            for line in js), js)
        net = lines_on(output, "script:netres")
        self.assertIn("task|post|201|POST p pt application/x-www-form-urlencoded 1|yes|nil|netres", net)
        self.assertTrue(any(line.startswith("task|refused|0|nil|") and "CURL error code 7" in line for line in net), net)
        self.assertIn("only http:// and https:// URLs are requested, not file:///etc/passwd", output)
        # Each runtime's loop: the request and its ten redirections.
        self.assertEqual(self.backend.loops, 4 * 11)
        self.stop(server)

    def test_at_most_64_requests_of_a_resource_are_in_flight(self):
        # The quick request goes to another address, so only the resource's
        # own limit, not the client's connections per host, holds it back.
        quick = Backend("127.0.0.2")
        self.addCleanup(quick.close)
        values = {"silent": self.backend.url + "/silent", "quick": quick.url + "/get"}
        server = self.start({
            "resources/full/kymanifest.lua": LUA54_MANIFEST,
            "resources/full/server.lua": LIMITS % dict(values, count=64),
            "resources/room/kymanifest.lua": LUA54_MANIFEST,
            "resources/room/server.lua": LIMITS % dict(values, count=63),
        }, "ensure full\nensure room\n")
        self.assertTrue(wait_for(lambda: lines_on(server.output, "script:full")
                                 and lines_on(server.output, "script:room"), timeout=60), server.output)
        full = int(lines_on(server.output, "script:full")[0].split("\t")[2])
        room = int(lines_on(server.output, "script:room")[0].split("\t")[2])
        self.assertGreaterEqual(full, 4900, server.output)
        self.assertLess(room, 4000, server.output)
        self.stop(server)

    def test_requests_that_wait_for_their_host_keep_their_whole_time_out(self):
        # Two resources, 120 requests to one host that answers each after
        # 300 ms: 8 at a time, the last ones sent about 4 s after they were
        # made, while each may take only 1.5 s once it is sent.
        values = {"url": self.backend.url + "/slow/300", "count": 60, "timeout": 1500}
        server = self.start({
            "resources/patient1/kymanifest.lua": LUA54_MANIFEST,
            "resources/patient1/server.lua": PATIENT % values,
            "resources/patient2/kymanifest.lua": LUA54_MANIFEST,
            "resources/patient2/server.lua": PATIENT % values,
        }, "ensure patient1\nensure patient2\n")
        self.assertTrue(wait_for(lambda: lines_on(server.output, "script:patient1")
                                 and lines_on(server.output, "script:patient2"), timeout=60), server.output)
        for name in ("patient1", "patient2"):
            self.assertEqual(lines_on(server.output, "script:" + name), ["patient 60 ok, failed: "], server.output)
        self.assertEqual(self.backend.slow_most, 8)
        self.stop(server)

    def test_a_stopped_resource_gets_no_callbacks(self):
        server = self.start({
            "resources/stopper/kymanifest.lua": LUA54_MANIFEST,
            "resources/stopper/server.lua": STOPPER % {"base": self.backend.url},
            "resources/later/kymanifest.lua": LUA54_MANIFEST,
            "resources/later/server.lua": "PerformHttpRequest('%s/slow/2500', function(status) print('later', status) end)\n"
                                          % self.backend.url,
        }, "ensure stopper\n")
        self.assertTrue(server.wait_for_output("sent"), server.output)
        server.send("stop stopper")
        self.assertTrue(server.wait_for_output("Stopping resource stopper"), server.output)
        # A request made after the stop is answered after the stopped
        # resource's would have been: its answer comes 2.5 s after the stop,
        # theirs 2 s after they were sent.
        server.send("ensure later")
        self.assertTrue(server.wait_for_output("later\t200", timeout=30), server.output)
        self.assertTrue(wait_for(lambda: self.backend.answered), self.backend.answered)
        self.assertNotIn("stopper callback", server.output)
        self.stop(server)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
