#!/usr/bin/env python3
"""Resource HTTP handlers end to end.

A Lua 5.4, a Lua 5.3, a JavaScript and a .NET resource each set an HTTP
handler; curl asks each for a page, posts a body, waits on a handler that
never answers (504 once the shortened limit has passed), sends a body over
the limit (413), holds a request while its resource stops (503) and asks the
stopped resource's path again (404). Raw sockets read streamed answers byte
for byte in HTTP/1.0 and 1.1, pipelined; each runtime tries to write header
lines of its own, writes a body longer and one shorter than the
Content-Length it declared (cut there, and the connection closed), tries
statuses that are not final (each an error in the script) and has a handler
that throws (500 at once); a body is sent only after "100 Continue".
"""

import os
import socket
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, compile_dotnet, free_port, wait_for, wait_for_tcp_port, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

LUA = r"""
REFUSED_STATUSES = { 100, 101, 0, 1000, 999, 199, 600, 200.5 }

SetHttpHandler(function(req, res)
	if req.path == '/hello?x=1' then
		res.writeHead(200, { ['Content-Type'] = 'text/plain', ['X-Runtime'] = RUNTIME })
		res.send('hello ' .. req.method .. ' ' .. tostring(req.headers['x-test']) .. ' ' .. req.address:match('^[^:]*'))
	elseif req.path == '/echo' then
		req.setDataHandler(function(body)
			res:send('echo ' .. #body .. ' ' .. body)
		end)
	elseif req.path == '/never' or req.path == '/hold' then
		print('holding ' .. req.path)
	elseif req.path == '/late' then
		Ostra.SetTimeout(2500, function()
			res.send('too late')
			print('answered late')
		end)
	elseif req.path == '/stream' then
		res.writeHead(200, { ['Content-Type'] = 'text/plain', ['Transfer-Encoding'] = req.headers['x-coding'] })
		res.write(string.rep('a', 20000))
		res.write(string.rep('b', 20000))
		res.send('end')
	elseif req.path == '/inject' then
		local _, value = pcall(res.writeHead, 200, { ['Set-Cookie'] = { 'a=1', 'b=2\r\n\r\nINJECTED' } })
		local _, name = pcall(res.writeHead, 200, { ['X-Evil\r\nInjected: 1'] = 'x' })
		res.writeHead(200, { ['X-Runtime'] = RUNTIME })
		res.send(tostring(value) .. '\n' .. tostring(name))
	elseif req.path == '/forged' then
		res.writeHead(200, { ['Content-Length'] = '2' })
		res.send('hello there')
	elseif req.path == '/short' then
		res.writeHead(200, { ['Content-Length'] = '10' })
		res.send('abc')
	elseif req.path == '/status' then
		local outcomes = {}
		for _, code in ipairs(REFUSED_STATUSES) do
			local ok, problem = pcall(res.writeHead, code)
			outcomes[#outcomes + 1] = ok and 'sent' or tostring(problem)
		end
		res.writeHead(201)
		res.send(table.concat(outcomes, '\n'))
	elseif req.path == '/throw' then
		error('the handler broke on purpose in ' .. RUNTIME)
	else
		res.writeHead(404)
		res.send('none here')
	end
end)
"""

JS = r"""
SetHttpHandler((req, res) => {
  if (req.path === '/hello?x=1') {
    res.writeHead(200, { 'Content-Type': 'text/plain', 'X-Runtime': 'js' });
    res.send(`hello ${req.method} ${req.headers['x-test']} ${req.address.split(':')[0]}`);
  } else if (req.path === '/echo') {
    req.setDataHandler((body) => res.send(`echo ${body.length} ${body}`));
  } else if (req.path === '/never' || req.path === '/hold') {
    console.log(`holding ${req.path}`);
  } else if (req.path === '/stream') {
    res.writeHead(200, { 'Content-Type': 'text/plain', 'Transfer-Encoding': req.headers['x-coding'] });
    res.write('a'.repeat(20000));
    res.write('b'.repeat(20000));
    res.send('end');
  } else if (req.path === '/inject') {
    const refusal = (headers) => {
      try {
        res.writeHead(200, headers);
        return 'sent';
      } catch (error) {
        return error.message;
      }
    };
    const value = refusal({ 'Set-Cookie': ['a=1', 'b=2\r\n\r\nINJECTED'] });
    const name = refusal({ 'X-Evil\r\nInjected: 1': 'x' });
    res.writeHead(200, { 'X-Runtime': 'js' });
    res.send(`${value}\n${name}`);
  } else if (req.path === '/forged') {
    res.writeHead(200, { 'Content-Length': '2' });
    res.send('hello there');
  } else if (req.path === '/short') {
    res.writeHead(200, { 'Content-Length': '10' });
    res.send('abc');
  } else if (req.path === '/status') {
    const outcomes = [100, 101, 0, 1000, 999, 199, 600, 200.5].map((code) => {
      try {
        res.writeHead(code);
        return 'sent';
      } catch (error) {
        return error.message;
      }
    });
    res.writeHead(201);
    res.send(outcomes.join('\n'));
  } else if (req.path === '/throw') {
    throw new Error('the handler broke on purpose in js');
  } else {
    res.writeHead(404);
    res.send('none here');
  }
});
"""

DOTNET = r"""
using System;
using System.Collections.Generic;
using Halvard.Core;

public class Http : BaseScript
{
    public Http()
    {
        SetHttpHandler(new Action<IDictionary<object, object>, IDictionary<object, object>>((req, res) =>
        {
            var path = (string)req["path"];
            var headers = (IDictionary<object, object>)req["headers"];
            var send = (Callback)res["send"];
            if (path == "/hello?x=1")
            {
                ((Callback)res["writeHead"])(200, new Dictionary<string, object> {
                    { "Content-Type", "text/plain" }, { "X-Runtime", "dotnet" } });
                send("hello " + req["method"] + " " + headers["x-test"] + " " + ((string)req["address"]).Split(':')[0]);
            }
            else if (path == "/echo")
            {
                ((Callback)req["setDataHandler"])(new Action<string>(body => send("echo " + body.Length + " " + body)));
            }
            else if (path == "/never" || path == "/hold")
            {
                Print("holding " + path);
            }
            else if (path == "/stream")
            {
                object coding;
                headers.TryGetValue("x-coding", out coding);
                ((Callback)res["writeHead"])(200, new Dictionary<string, object> {
                    { "Content-Type", "text/plain" }, { "Transfer-Encoding", coding } });
                ((Callback)res["write"])(new string('a', 20000));
                ((Callback)res["write"])(new string('b', 20000));
                send("end");
            }
            else if (path == "/inject")
            {
                var value = Refusal(res, new Dictionary<string, object> {
                    { "Set-Cookie", new[] { "a=1", "b=2\r\n\r\nINJECTED" } } });
                var name = Refusal(res, new Dictionary<string, object> { { "X-Evil\r\nInjected: 1", "x" } });
                ((Callback)res["writeHead"])(200, new Dictionary<string, object> { { "X-Runtime", "dotnet" } });
                send(value + "\n" + name);
            }
            else if (path == "/forged")
            {
                ((Callback)res["writeHead"])(200, new Dictionary<string, object> { { "Content-Length", "2" } });
                send("hello there");
            }
            else if (path == "/short")
            {
                ((Callback)res["writeHead"])(200, new Dictionary<string, object> { { "Content-Length", "10" } });
                send("abc");
            }
            else if (path == "/status")
            {
                var outcomes = new List<string>();
                foreach (object code in new object[] { 100, 101, 0, 1000, 999, 199, 600, 200.5 })
                {
                    try
                    {
                        ((Callback)res["writeHead"])(code);
                        outcomes.Add("sent");
                    }
                    catch (Exception error)
                    {
                        outcomes.Add(error.Message);
                    }
                }
                ((Callback)res["writeHead"])(201);
                send(string.Join("\n", outcomes));
            }
            else if (path == "/throw")
            {
                throw new InvalidOperationException("the handler broke on purpose in dotnet");
            }
            else
            {
                ((Callback)res["writeHead"])(404);
                send("none here");
            }
        }));
    }

    static string Refusal(IDictionary<object, object> res, IDictionary<string, object> headers)
    {
        try
        {
            ((Callback)res["writeHead"])(200, headers);
            return "sent";
        }
        catch (Exception error)
        {
            return error.Message;
        }
    }
}
"""

RESOURCES = {
    "luahttp": ("lua54 'yes'\nserver_script 'server.lua'\n", "server.lua", "RUNTIME = 'lua54'\n" + LUA),
    "lua53http": ("server_script 'server.lua'\n", "server.lua", "RUNTIME = 'lua53'\n" + LUA),
    "jshttp": ("server_script 'main.js'\n", "main.js", JS),
    "nethttp": ("server_script 'Http.net.dll'\n", None, None),
    "limited": ("lua54 'yes'\nserver_script 'server.lua'\n", "server.lua", "RUNTIME = 'lua54'\n" + LUA),
}
RUNTIMES = {"luahttp": "lua54", "lua53http": "lua53", "jshttp": "js", "nethttp": "dotnet"}


class ResourceHttpHandlersTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-httphandlers-"
    scratch_dir = SCRATCH_DIR

    def setUp(self):
        super().setUp()
        files = {}
        for name, (manifest, script, source) in RESOURCES.items():
            files["resources/%s/kymanifest.lua" % name] = "ky_version 'cerulean'\ngame 'gta5'\n" + manifest
            if script:
                files["resources/%s/%s" % (name, script)] = source
        self.port = free_port()
        # Loopback is held to the limits here (it is a trusted proxy by default).
        files["server.cfg"] = ('endpoint_add_tcp "127.0.0.1:%d"\nset sv_resourceHttpTimeoutSeconds 2\n' % self.port +
                               'set sv_proxyIPRanges "10.0.0.0/8"\n'
                               'set rateLimiter_http_limited_rate 0.02\nset rateLimiter_http_limited_burst 3\n' +
                               "".join("ensure %s\n" % name for name in RESOURCES))
        write_tree(self.cwd, files)
        compile_dotnet(BIN_DIR, os.path.join(self.cwd, "resources", "nethttp"), "Http.net.dll", DOTNET)
        self.server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(self.server)
        # The resources start in the order they are ensured; every test may
        # ask any of them first.
        for name in RESOURCES:
            self.assertTrue(self.server.wait_for_output("Started resource %s" % name), self.server.output)
        self.assertTrue(wait_for_tcp_port(self.port), self.server.output)

    def curl(self, path, *args):
        result = subprocess.run(["curl", "-s", "-S", "--max-time", "30", "-o", "-", "-D", "/dev/stderr",
                                 *args, "http://127.0.0.1:%d%s" % (self.port, path)], capture_output=True)
        head = result.stderr.decode(errors="replace")
        status = int(head.split()[1]) if head.startswith("HTTP/") else None
        return status, head, result.stdout

    def test_every_runtime_answers_gets_and_posts_and_is_bounded(self):
        for name, runtime in RUNTIMES.items():
            with self.subTest(runtime=runtime):
                status, head, body = self.curl("/%s/hello?x=1" % name, "-H", "X-Test: yes")
                self.assertEqual(status, 200, head)
                self.assertIn("X-Runtime: " + runtime, head)
                self.assertEqual(body, b"hello GET yes 127.0.0.1")

                status, head, body = self.curl("/%s/echo" % name, "--data-binary", "a body of bytes")
                self.assertEqual((status, body), (200, b"echo 15 a body of bytes"), head)

                status, head, body = self.curl("/%s/other" % name)
                self.assertEqual((status, body), (404, b"none here"), head)

                status, head, body = self.curl("/%s/never" % name)
                self.assertEqual(status, 504, head)
                self.assertTrue(self.server.wait_for_output("holding /never"), self.server.output)

                if runtime.startswith("lua"):
                    # What the handler sends after the 504 is dropped; the
                    # resource goes on answering.
                    answered = self.server.output.count("answered late")
                    status, head, body = self.curl("/%s/late" % name)
                    self.assertEqual(status, 504, head)
                    self.assertTrue(wait_for(lambda: self.server.output.count("answered late") > answered),
                                    self.server.output)
                    self.assertEqual(self.curl("/%s/hello?x=1" % name, "-H", "X-Test: yes")[0], 200)

                status, head, body = self.curl("/%s/echo" % name, "--data-binary", "@-", "-H", "Expect:")
                # (an empty body is a body too)
                self.assertEqual((status, body), (200, b"echo 0 "), head)

        # HTTP/2 over TLS on the same port reaches the same handler.
        result = subprocess.run(["curl", "-s", "-S", "-k", "--http2", "--max-time", "30", "-H", "X-Test: h2",
                                 "https://127.0.0.1:%d/luahttp/hello?x=1" % self.port], capture_output=True)
        self.assertEqual(result.stdout, b"hello GET h2 127.0.0.1", result.stderr)

        big = os.path.join(self.cwd, "big.bin")
        with open(big, "wb") as f:
            f.write(b"x" * (16 * 1024 * 1024 + 1))
        status, head, _ = self.curl("/luahttp/echo", "--data-binary", "@" + big, "-H", "Expect:")
        self.assertEqual(status, 413, head)

    def exchange(self, data, then=None):
        """Sends the bytes in one write (then `then`, once an answer began),
        and reads until the server closes or goes quiet for 3 s."""
        return self.closing_exchange(data, then)[0]

    def closing_exchange(self, data, then=None):
        """(what exchange() reads, whether the server then closed the
        connection rather than going quiet)."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=3) as s:
            s.sendall(data)
            received = b""
            try:
                while chunk := s.recv(65536):
                    received += chunk
                    if then and b"\r\n\r\n" in received:
                        s.sendall(then)
                        then = None
            except socket.timeout:
                return received, False
        return received, True

    def test_streamed_answers_reach_the_client_whole_in_every_http_version(self):
        body = b"a" * 20000 + b"b" * 20000 + b"end"
        for name, runtime in RUNTIMES.items():
            with self.subTest(runtime=runtime):
                request = b"GET /%s/stream HTTP/1.0\r\nHost: x\r\n\r\n" % name.encode()
                # HTTP/1.0: no length is known when the head goes out, so the
                # body runs to the close; a pipelined request is not answered.
                received = self.exchange(request + request)
                head, _, rest = received.partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.1 200 "), received[:300])
                self.assertNotIn(b"content-length", head.lower())
                self.assertIn(b"Connection: close", head)
                self.assertEqual(rest, body)

                # HTTP/1.1 asked for identity: the same.
                received = self.exchange(b"GET /%s/stream HTTP/1.1\r\nHost: x\r\nX-Coding: identity\r\n\r\n" %
                                         name.encode())
                head, _, rest = received.partition(b"\r\n\r\n")
                self.assertNotIn(b"content-length", head.lower())
                self.assertNotIn(b"transfer-encoding", head.lower())
                self.assertEqual(rest, body)

                # HTTP/1.1 pipelined: two chunked answers, in order, whole.
                request = b"GET /%s/stream HTTP/1.1\r\nHost: x\r\n\r\n" % name.encode()
                received = self.exchange(request + request)
                answers = []
                while received:
                    head, _, received = received.partition(b"\r\n\r\n")
                    self.assertIn(b"Transfer-Encoding: chunked", head)
                    decoded = b""
                    while True:
                        size_line, _, received = received.partition(b"\r\n")
                        size = int(size_line, 16)
                        decoded += received[:size]
                        received = received[size + 2:]
                        if size == 0:
                            break
                    answers.append(decoded)
                self.assertEqual(answers, [body, body])

    def test_a_body_that_misfits_its_declared_length_goes_out_cut_and_closes_the_connection(self):
        for name, runtime in RUNTIMES.items():
            for path, body, warning in (
                    ("forged", b"he", "declared a body of 2 bytes and its handler wrote more"),
                    ("short", b"abc", "declared a body of 10 bytes and its handler ended it after 3")):
                with self.subTest(runtime=runtime, path=path):
                    # An HTTP/1.0 client keeping the connection, with its next
                    # request behind: the body's tail must not stand in for
                    # the next answer, nor the next answer for the body's rest.
                    request = b"GET /%s/%s HTTP/1.0\r\nHost: x\r\nConnection: keep-alive\r\n\r\n" % (
                        name.encode(), path.encode())
                    received, closed = self.closing_exchange(request + request)
                    head, _, rest = received.partition(b"\r\n\r\n")
                    self.assertTrue(head.startswith(b"HTTP/1.1 200 "), received)
                    self.assertIn(b"\r\nContent-Length: %d" % (2 if path == "forged" else 10), head)
                    self.assertEqual(rest, body)
                    self.assertTrue(closed, received)
                    self.assertTrue(self.server.wait_for_output("The answer to GET /%s/%s %s" % (name, path, warning)),
                                    self.server.output)

    def test_only_a_final_status_may_be_written(self):
        codes = ["100", "101", "0", "1000", "999", "199", "600", "200.5"]
        for name, runtime in RUNTIMES.items():
            with self.subTest(runtime=runtime):
                received = self.exchange(b"GET /%s/status HTTP/1.0\r\nHost: x\r\n\r\n" % name.encode())
                head, _, rest = received.partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.1 201 Created\r\n"), received)
                outcomes = rest.decode().split("\n")
                self.assertEqual(len(outcomes), len(codes), rest)
                for code, outcome in zip(codes, outcomes):
                    self.assertIn("writeHead: the status %s is not a final status, a whole number from 200 to 599"
                                  % code, outcome)

    def test_scripts_cannot_write_header_lines_of_their_own(self):
        for name, runtime in RUNTIMES.items():
            with self.subTest(runtime=runtime):
                status, head, body = self.curl("/%s/inject" % name)
                self.assertEqual(status, 200, head)
                self.assertIn("X-Runtime: " + runtime, head)
                self.assertNotIn("Set-Cookie", head)
                self.assertNotIn("Injected", head)
                self.assertNotIn(b"INJECTED", body)
                # Each refused call told the script why, and sent nothing.
                value, name_refusal = body.decode().split("\n")
                self.assertIn('the header "Set-Cookie" has a name or value that cannot be sent', value)
                self.assertIn('the header "X-Evil\\r\\nInjected: 1" has a name or value that cannot be sent',
                              name_refusal)

    def test_a_failing_handler_is_answered_500_at_once_and_its_error_printed(self):
        for name, runtime in RUNTIMES.items():
            with self.subTest(runtime=runtime):
                status, head, body = self.curl("/%s/throw" % name)
                self.assertEqual(status, 500, head)
                self.assertTrue(self.server.wait_for_output("the handler broke on purpose in " + runtime),
                                self.server.output)
                # The resource goes on answering.
                self.assertEqual(self.curl("/%s/hello?x=1" % name)[0], 200)

    def test_a_body_sent_after_100_continue_is_read(self):
        # The server's own rule: the interim answer comes before the body.
        received = self.exchange(b"POST /luahttp/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
                                 b"Expect: 100-continue\r\nConnection: close\r\n\r\n", then=b"hello")
        self.assertTrue(received.startswith(b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 "), received)
        self.assertTrue(received.endswith(b"echo 5 hello\r\n0\r\n\r\n"), received)

        # curl sends Expect for a body over 1 MiB and waits for the answer.
        big = os.path.join(self.cwd, "two.bin")
        with open(big, "wb") as f:
            f.write(b"y" * (2 * 1024 * 1024))
        result = subprocess.run(["curl", "-s", "-S", "-v", "--max-time", "30", "--data-binary", "@" + big,
                                 "http://127.0.0.1:%d/luahttp/echo" % self.port], capture_output=True)
        self.assertIn(b"< HTTP/1.1 100 Continue", result.stderr)
        self.assertTrue(result.stdout.startswith(b"echo 2097152 yyy"), result.stdout[:100])

    def test_each_resource_holds_senders_to_its_own_limit(self):
        statuses = [self.curl("/limited/hello?x=1", "-H", "X-Test: yes")[0] for _ in range(5)]
        self.assertEqual(statuses[:3], [200, 200, 200])
        self.assertEqual(statuses[3:], [429, 429])
        # Another resource's limit is its own.
        self.assertEqual(self.curl("/luahttp/hello?x=1")[0], 200)

    def test_a_stopping_resource_answers_its_open_requests_and_then_is_gone(self):
        for name in RUNTIMES:
            with self.subTest(resource=name):
                answer = {}

                def held():
                    answer["result"] = self.curl("/%s/hold" % name)
                holding = self.server.output.count("holding /hold")
                thread = threading.Thread(target=held)
                thread.start()
                self.assertTrue(wait_for(lambda: self.server.output.count("holding /hold") > holding),
                                self.server.output)
                self.server.send("stop " + name)
                thread.join(30)
                status, head, _ = answer["result"]
                self.assertEqual(status, 503, head)
                status, head, _ = self.curl("/%s/hello?x=1" % name)
                self.assertEqual(status, 404, head)
                self.server.send("start " + name)
                self.assertTrue(wait_for(lambda: self.curl("/%s/hello?x=1" % name)[0] == 200), self.server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
