#!/usr/bin/env python3
"""The server's listen stack end to end.

Runs the real QuovanServer from a scratch folder holding hard links to the
built binaries plus a probe component that registers the HTTP prefixes "/",
"/info", "/info.json" and "/files/" (each answers "route <prefix>"). Every
server gets its own working folder, configuration and free port, and is
driven with curl, openssl and plain sockets on loopback.
"""

import http.client
import os
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402

BIN_DIR = sys.argv[1]
PROBE = sys.argv[2]
CONFIGURED_TEXT = "Made a self-signed TLS certificate"


def free_port():
    """A port free on both loopback addresses."""
    return harness.claimed_port(lambda port: harness.bindable(socket.SOCK_STREAM, "127.0.0.1", port)
                                and harness.bindable(socket.SOCK_STREAM, "::1", port))


def only_loopback():
    """True inside a network namespace that has no other interface."""
    return [name for _, name in socket.if_nameindex()] == ["lo"]


def run(command, timeout=20, stdin=subprocess.DEVNULL):
    result = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=timeout)
    return result.returncode, result.stdout.decode(errors="replace")


class Server(harness.Server):
    """A server on server.cfg in its folder, driven through standard input."""

    def __init__(self, binary, cwd):
        super().__init__(binary, ["+exec", "server.cfg"], cwd, stdin=subprocess.PIPE)

    type = harness.Server.send

    def stop(self):
        """Stops the server as an operator would (SIGINT); returns its exit code."""
        if self.process.poll() is None:
            self.signal(signal.SIGINT)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.join(5)
        self.close()
        return self.process.returncode


def connect(port, host="127.0.0.1", timeout=5.0):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    deadline = time.monotonic() + timeout
    while True:
        s = socket.socket(family, socket.SOCK_STREAM)
        s.settimeout(timeout)
        try:
            s.connect((host, port))
            return s
        except OSError:
            s.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.02)


def exchange(s, request, timeout=5.0):
    """Sends the bytes and reads until the peer closes, resets or stays quiet."""
    s.settimeout(timeout)
    received = b""
    try:
        s.sendall(request)
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            received += chunk
            if b"\r\n0\r\n\r\n" in received or b"found." in received:
                break
    except (ConnectionResetError, BrokenPipeError):
        return received, "reset"
    except socket.timeout:
        return received, "open"
    return received, "closed"


def http_get(port, path, host="127.0.0.1"):
    with connect(port, host) as s:
        return exchange(s, f"GET {path} HTTP/1.1\r\nHost: x\r\n\r\n".encode())


class ListenStackTest(harness.ServerTestCase):
    bin_dir = BIN_DIR
    probes = {"routeprobe": PROBE}
    scratch_prefix = "quovan-servernet-"

    def tearDown(self):
        for server in self.servers:
            server.stop()

    def start(self, config, files=None):
        """Starts a server on `config` and waits until its first endpoint answers."""
        for name, data in (files or {}).items():
            with open(os.path.join(self.cwd, name), "wb") as f:
                f.write(data)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write(config)
        server = Server(self.binary, self.cwd)
        self.servers.append(server)
        return server

    def start_on(self, port, extra="", files=None):
        server = self.start(f'{extra}endpoint_add_tcp "127.0.0.1:{port}"\n', files)
        self.wait_until_serving(server, port)
        return server

    def wait_until_serving(self, server, port, host="127.0.0.1"):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                answer, _ = http_get(port, "/nope", host)
                if b"Route /nope not found." in answer:
                    return
            except OSError:
                pass
            self.assertIsNone(server.process.poll(), server.output)
            time.sleep(0.05)
        self.fail(f"no answer on {host}:{port}\n{server.output}")

    def wait_until_listening(self, server, port, host):
        """Waits until the server's socket listens on host:port, without a
        connection of its own."""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            code, output = run(["ss", "-ltnH", f"sport = :{port}"])
            if code == 0 and f"[{host}]:{port} " in output:
                return
            self.assertIsNone(server.process.poll(), server.output)
            time.sleep(0.05)
        self.fail(f"nothing listens on [{host}]:{port}\n{server.output}")

    def curl(self, *args):
        return run(["curl", "-sS", "--max-time", "10", *args])

    def s_client(self, port, *args, host="127.0.0.1"):
        return run(["openssl", "s_client", "-connect", f"{host}:{port}", *args], stdin=subprocess.DEVNULL)

    # --- protocol sorting ---------------------------------------------------

    def test_plain_http_and_both_tls_protocols_get_the_404(self):
        port = free_port()
        server = self.start_on(port)
        cases = [
            ([f"http://127.0.0.1:{port}/nope"], "HTTP/1.1 404"),
            (["-k", "--http2", f"https://127.0.0.1:{port}/nope"], "HTTP/2 404"),
            (["-k", "--http1.1", f"https://127.0.0.1:{port}/nope"], "HTTP/1.1 404"),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                code, output = self.curl("-i", *args)
                self.assertEqual(code, 0, output)
                self.assertTrue(output.startswith(status), output)
                self.assertTrue(output.endswith("\r\n\r\nRoute /nope not found."), output)
                self.assertIn("content-type: text/plain", output.lower())
        self.assertIn(CONFIGURED_TEXT, server.output)

    def test_tls_offers_h2_then_http11(self):
        port = free_port()
        self.start_on(port)
        for offered, agreed in (("h2", "h2"), ("http/1.1", "http/1.1"), ("http/1.1,h2", "h2")):
            with self.subTest(offered=offered):
                code, output = self.s_client(port, "-alpn", offered)
                self.assertIn(f"ALPN protocol: {agreed}", output)

    def test_tls_without_alpn_still_serves_http11(self):
        port = free_port()
        self.start_on(port)
        request = b"GET /nope HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
        result = subprocess.run(["openssl", "s_client", "-quiet", "-connect", f"127.0.0.1:{port}"], input=request,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20)
        self.assertIn(b"Route /nope not found.", result.stdout)

    def test_bytes_that_are_neither_http_nor_tls_are_closed_without_a_reply(self):
        port = free_port()
        self.start_on(port)
        for data in (b"hello there, server\r\n", b"\x00" * 64, b"SSH-2.0-OpenSSH_9.2\r\n", b"GET / HTTP/2\r\n\r\n"):
            with self.subTest(data=data):
                with connect(port) as s:
                    answer, end = exchange(s, data)
                self.assertEqual(answer, b"")
                self.assertIn(end, ("closed", "reset"))

    def test_a_stalled_first_line_is_closed_after_the_tcp_timeout(self):
        port = free_port()
        self.start_on(port, "set sv_tcpConnectionTimeoutSeconds 1\n")
        with connect(port) as s:
            started = time.monotonic()
            answer, end = exchange(s, b"GET /", timeout=8)
            elapsed = time.monotonic() - started
        self.assertEqual((answer, end), (b"", "closed"))
        self.assertLess(elapsed, 4)

    # --- routing ------------------------------------------------------------

    def test_prefix_routing(self):
        port = free_port()
        self.start_on(port)
        cases = [
            ("/", "route /"),
            ("/?a=1", "Route /?a=1 not found."),
            ("/x", "Route /x not found."),
            ("/info", "route /info"),
            ("/INFO/more", "route /info"),
            ("/info.json", "route /info.json"),
            ("/Info.JSON?full=1", "route /info.json"),
            ("/files", "route /files/"),
            ("/files/a", "route /files/"),
            ("/FILES/a", "route /files/"),
            ("/FILES", "Route /FILES not found."),
        ]
        for target, body in cases:
            with self.subTest(target=target):
                code, output = self.curl("--path-as-is", f"http://127.0.0.1:{port}{target}")
                self.assertEqual(output, body)

    def test_an_absolute_form_target_is_routed_by_its_path(self):
        port = free_port()
        self.start_on(port)
        for target, body in ((f"http://127.0.0.1:{port}/info.json", b"route /info.json"),
                             (f"HTTP://localhost:{port}/files/a?x=1", b"route /files/"),
                             (f"http://127.0.0.1:{port}", b"route /")):
            with self.subTest(target=target):
                with connect(port) as s:
                    answer, _ = exchange(s, f"GET {target} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
                self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n"), answer)
                self.assertIn(body, answer)

    # --- whole requests in one write and refusals ---------------------------

    def test_a_pipelined_burst_in_one_write_is_answered_up_to_the_close(self):
        port = free_port()
        self.start_on(port)
        request = b"GET /info.json HTTP/1.1\r\nHost: localhost\r\n\r\n"
        # 380 requests are 16.7 KB, more than a first read that no protocol
        # has claimed yet may hold; their first bytes claim them. The
        # eleventh answer asks the client to close, so it is the last: a
        # client that honours it would drop any answer after it.
        for count in (370, 380, 1000):
            with self.subTest(count=count), connect(port) as s:
                s.sendall(request * count)
                received, end = b"", "timeout"
                s.settimeout(10)
                try:
                    while True:
                        chunk = s.recv(65536)
                        if not chunk:
                            end = "closed"
                            break
                        received += chunk
                except ConnectionResetError:
                    end = "reset"
                except socket.timeout:
                    pass
                answers = received.split(b"HTTP/1.1 200 OK\r\n")[1:]
                self.assertEqual(len(answers), 11, received[-300:])
                for answer in answers[:-1]:
                    self.assertIn(b"\r\nConnection: keep-alive\r\n", b"\r\n" + answer)
                    self.assertTrue(answer.endswith(b"route /info.json\r\n0\r\n\r\n"), answer)
                self.assertIn(b"\r\nConnection: close\r\n", b"\r\n" + answers[-1])
                self.assertTrue(answers[-1].endswith(b"route /info.json\r\n0\r\n\r\n"), answers[-1])
                self.assertIn(end, ("closed", "reset"))

    def test_refused_requests_get_their_status_before_the_close(self):
        port = free_port()
        self.start_on(port)
        many_lines = "".join(f"X-{i}: v\r\n" for i in range(51))
        cases = [
            (b"GET /info.json HTTP/1.1\r\n" + many_lines.encode() + b"\r\n", b"431 Request Header Fields Too Large"),
            (b"POST /info.json HTTP/1.1\r\nContent-Length: -5\r\n\r\n", b"400 Bad Request"),
            (b"POST /info.json HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", b"413 Request Entity Too Large"),
            (b"GET /a b c HTTP/1.1\r\n\r\n", b"400 Bad Request"),
        ]
        for data, status in cases:
            with self.subTest(data=data[:40]), connect(port) as s:
                answer, end = exchange(s, data)
                self.assertTrue(answer.startswith(b"HTTP/1.1 " + status + b"\r\n"), answer)
                self.assertIn(b"\r\nConnection: close\r\n", answer)
                self.assertEqual(end, "closed")

    def test_a_client_still_sending_its_body_reads_the_refusal_instead_of_a_reset(self):
        # The server refuses at the head, long before the body's end. Closed
        # with the body unread, the connection would be reset under the
        # client: curl, which reads while it sends, then now and then fails
        # with "(55) Send failure: Connection reset by peer"; a client that
        # sends the whole body before it reads (Python's http.client) every
        # time.
        port = free_port()
        self.start_on(port)
        body = b"b" * (4 * 1024 * 1024)
        body_file = os.path.join(self.cwd, "body.bin")
        with open(body_file, "wb") as f:
            f.write(body)
        many_lines = {f"X-{i}": "v" for i in range(60)}
        cases = [
            ("too many header lines", many_lines, "431"),
            ("a malformed length", {"Content-Length": "4x"}, "400"),
            ("a body over the limit", {"Content-Length": str(16 * 1024 * 1024)}, "413"),
        ]
        for name, headers, status in cases:
            header_args = [arg for field, value in headers.items() for arg in ("-H", f"{field}: {value}")]
            # Without the 100-continue wait curl sends the body at once; over
            # TLS a reset reaches it more often. Many at once, as a reset
            # comes only now and then.
            commands = [["curl", "-sS", "--max-time", "20", "-o", "/dev/null", "-w", "%{http_code}", "-H", "Expect:",
                         *header_args, "--data-binary", "@" + body_file, *scheme_args,
                         f"{scheme}://127.0.0.1:{port}/info.json"]
                        for scheme, scheme_args in (("http", []), ("https", ["-k", "--http1.1"]))
                        for _ in range(24)]
            with self.subTest(case=name, client="curl"):
                runs = [subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                        for command in commands]
                outcomes = [(run.wait(timeout=60), run.stdout.read().decode(errors="replace")) for run in runs]
                for run in runs:
                    run.stdout.close()
                self.assertEqual([outcome for outcome in outcomes if outcome != (0, status)], [])
            with self.subTest(case=name, client="http.client"):
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
                try:
                    connection.request("POST", "/info.json", body=body, headers=headers)
                    response = connection.getresponse()
                    self.assertEqual(response.status, int(status))
                    self.assertEqual(response.getheader("Connection"), "close")
                finally:
                    connection.close()

    # --- connection limit and proxies ----------------------------------------

    def test_connection_limit_refuses_the_one_over_the_limit_from_one_address(self):
        port = free_port()
        server = self.start(
            "set net_tcpConnLimit 2\n"
            "set sv_tcpConnectionTimeoutSeconds 60\n"
            'set sv_proxyIPRanges "127.0.0.0/8"\n'
            f'endpoint_add_tcp "127.0.0.1:{port}"\n'
            f'endpoint_add_tcp "[::1]:{port}"\n')
        # A probe from ::1 would hold one of its two places until the server
        # has seen it close: the IPv6 listener is watched from outside, the
        # stack is probed over IPv4, which is never limited.
        self.wait_until_serving(server, port)
        self.wait_until_listening(server, port, "::1")

        held = [connect(port, "::1"), connect(port, "::1")]
        try:
            # Both held connections are accepted and served.
            for s in held:
                answer, _ = exchange(s, b"GET /nope HTTP/1.1\r\nHost: x\r\n\r\n")
                self.assertIn(b"Route /nope not found.", answer)
            answer, end = http_get(port, "/nope", "::1")
            self.assertEqual((answer, end), (b"", "reset"))

            # Loopback IPv4 is never limited.
            extra = [connect(port) for _ in range(4)]
            try:
                for s in extra:
                    answer, _ = exchange(s, b"GET /nope HTTP/1.1\r\nHost: x\r\n\r\n")
                    self.assertIn(b"Route /nope not found.", answer)
            finally:
                for s in extra:
                    s.close()
        finally:
            held.pop().close()

        # Once one closed, a new one is taken.
        deadline = time.monotonic() + 5
        while True:
            answer, _ = http_get(port, "/nope", "::1")
            if b"Route /nope not found." in answer or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertIn(b"Route /nope not found.", answer)
        for s in held:
            s.close()

    def test_ipv6_loopback_is_a_trusted_proxy_by_default(self):
        port = free_port()
        server = self.start(
            "set net_tcpConnLimit 1\n"
            "set sv_tcpConnectionTimeoutSeconds 60\n"
            f'endpoint_add_tcp "[::1]:{port}"\n')
        self.wait_until_serving(server, port, "::1")
        held = [connect(port, "::1") for _ in range(3)]
        try:
            for s in held:
                answer, _ = exchange(s, b"GET /nope HTTP/1.1\r\nHost: x\r\n\r\n")
                self.assertIn(b"Route /nope not found.", answer)
        finally:
            for s in held:
                s.close()

    def test_proxy_ranges_parse_and_print(self):
        port = free_port()
        server = self.start_on(port)
        server.type("sv_proxyIPRanges")
        self.assertTrue(server.wait_for_output('type: NetworkList'), server.output)
        self.assertIn(' "sv_proxyIPRanges" is "127.0.0.0/8 ::1/128"\n', server.output)
        self.assertIn(' default: "127.0.0.0/8 ::1/128" - flags( )\n', server.output)

        server.type('sv_proxyIPRanges "10.1.2.3/8 garbage \t fd00::1/8 1.2.3.4"')
        server.type("sv_proxyIPRanges")
        self.assertTrue(server.wait_for_output('is "10.0.0.0/8 fd00::/8 1.2.3.4/32"'), server.output)

        server.type('set sv_proxyIPRanges ""')
        server.type("sv_proxyIPRanges")
        self.assertTrue(server.wait_for_output(' "sv_proxyIPRanges" is ""'), server.output)

        server.type("sv_proxyIPRanges 10.0.0.0/8 192.168.0.0/16")
        self.assertTrue(server.wait_for_output("Argument count mismatch (passed 2, wanted 1)"), server.output)

    # --- endpoints and certificates ------------------------------------------

    def test_a_provided_certificate_is_used(self):
        code, output = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                            os.path.join(self.cwd, "server-tls.key"), "-out",
                            os.path.join(self.cwd, "server-tls.crt"), "-subj", "/CN=quovan-e2e", "-days", "1"])
        self.assertEqual(code, 0, output)
        port = free_port()
        server = self.start_on(port)
        code, output = self.s_client(port, "-alpn", "h2")
        self.assertIn("CN = quovan-e2e", output)
        self.assertNotIn(CONFIGURED_TEXT, server.output)

    def test_every_endpoint_presents_the_one_generated_certificate(self):
        first, second = free_port(), free_port()
        server = self.start(f'endpoint_add_tcp "127.0.0.1:{first}"\nendpoint_add_tcp "[::1]:{second}"\n')
        self.wait_until_serving(server, first)
        self.wait_until_serving(server, second, "::1")
        # The console prints on its own thread, possibly after the endpoints
        # answer.
        self.assertTrue(server.wait_for_output(CONFIGURED_TEXT), server.output)
        self.assertEqual(server.output.count(CONFIGURED_TEXT), 1, server.output)

        def fingerprint(port, host):
            _, output = self.s_client(port, host=host)
            pem = output[output.index("-----BEGIN CERTIFICATE-----"):output.index("-----END CERTIFICATE-----") + 25]
            return pem

        with open(os.path.join(self.cwd, "server-tls.crt")) as f:
            on_disk = f.read().strip()
        self.assertEqual(fingerprint(first, "127.0.0.1"), on_disk)
        self.assertEqual(fingerprint(second, "[::1]"), on_disk)
        self.assertEqual(os.stat(os.path.join(self.cwd, "server-tls.key")).st_mode & 0o777, 0o600)
        # The process-wide certificate and settings do not trouble the exit.
        self.assertEqual(server.stop(), 1, server.output)

    @unittest.skipUnless(only_loopback(), "wildcard listeners only in a namespace of loopback alone")
    def test_an_ipv6_wildcard_listener_takes_no_ipv4_peers(self):
        port = free_port()
        server = self.start(f'endpoint_add_tcp "[::]:{port}"\n')
        self.wait_until_serving(server, port, "::1")
        with self.assertRaises(OSError):
            connect(port, "127.0.0.1", timeout=0.5)
        # An IPv4 wildcard on the same port can listen beside it.
        server.type(f'endpoint_add_tcp "0.0.0.0:{port}"')
        self.wait_until_serving(server, port)
        self.assertNotIn("couldn't listen", server.output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
