#!/usr/bin/env python3
"""getinfo answers per second to a trusted loopback sender.

Starts the real QuovanServer with one UDP endpoint on loopback (a trusted
proxy, so never limited) and keeps WINDOW getinfo requests in flight for
SECONDS, counting answers; then does the same against the peer, a Python
thread that answers each datagram with a fixed text, so that the client's
own cost is in both figures. The server answers the datagrams of one
network tick (10 ms) together. Prints both rates and their ratio.
"""

import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

BIN_DIR, SUPPORT_DIR = sys.argv[1], sys.argv[2]
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 3.0
WINDOW = 512
sys.path.insert(0, SUPPORT_DIR)
from harness import Server, free_port, make_server_folder  # noqa: E402

REQUEST = b"\xff\xff\xff\xffgetinfo bench"


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def answers_per_second(port):
    client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    client.bind(("127.0.0.1", 0))
    client.settimeout(0.5)
    target = ("127.0.0.1", port)
    for _ in range(WINDOW):
        client.sendto(REQUEST, target)
    answered = 0
    end = time.monotonic() + SECONDS
    start = time.monotonic()
    while time.monotonic() < end:
        try:
            client.recv(65536)
        except socket.timeout:
            client.sendto(REQUEST, target)  # a lost datagram: keep the window full
            continue
        answered += 1
        client.sendto(REQUEST, target)
    elapsed = time.monotonic() - start
    client.close()
    return answered / elapsed


def responder(port, stop):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", port))
        s.settimeout(0.2)
        reply = b"\xff\xff\xff\xffinfoResponse\n\\sv_maxclients\\48\\clients\\0\\challenge\\bench"
        while not stop.is_set():
            try:
                _, sender = s.recvfrom(65536)
            except socket.timeout:
                continue
            s.sendto(reply, sender)


def main():
    root = tempfile.mkdtemp(prefix="quovan-getinfo-bench-")
    binary = make_server_folder(BIN_DIR, root, {})
    cwd = os.path.join(root, "run")
    os.makedirs(os.path.join(cwd, "resources", "sessionmanager"))
    with open(os.path.join(cwd, "resources", "sessionmanager", "kymanifest.lua"), "w") as f:
        f.write("ky_version 'cerulean'\ngame 'gta5'\n")
    udp = free_udp_port()
    with open(os.path.join(cwd, "server.cfg"), "w") as f:
        f.write('endpoint_add_tcp "127.0.0.1:%d"\nendpoint_add_udp "127.0.0.1:%d"\n' % (free_port(), udp))
    server = Server(binary, ["+exec", "server.cfg"], cwd)
    try:
        deadline = time.monotonic() + 30
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        probe.settimeout(0.2)
        while time.monotonic() < deadline:
            probe.sendto(REQUEST, ("127.0.0.1", udp))
            try:
                probe.recv(65536)
                break
            except socket.timeout:
                pass
        probe.close()
        ours = answers_per_second(udp)
    finally:
        server.kill()

    stop = threading.Event()
    peer_port = free_udp_port()
    thread = threading.Thread(target=responder, args=(peer_port, stop))
    thread.start()
    time.sleep(0.1)
    theirs = answers_per_second(peer_port)
    stop.set()
    thread.join()

    print("%-28s %14s" % ("", "answers/s"))
    print("%-28s %14.0f" % ("QuovanServer getinfo", ours))
    print("%-28s %14.0f" % ("Python UDP responder (peer)", theirs))
    print("%-28s %14.2f" % ("ratio", ours / theirs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
