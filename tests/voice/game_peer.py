"""A game client on the voice server's UDP port: admitted over HTTP, then
connected over stock ENet (Debian's python3-enet), it services the host for a
while and says whether the game channel kept it. Run with /usr/bin/python3:

    game_peer.py <port> <sv_secret>
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from game_client import GameClient  # noqa: E402


def main():
    port, secret = int(sys.argv[1]), sys.argv[2]
    client = GameClient(port, port, secret, "3300007", "gamer", b"").connect()
    print("game connected", flush=True)
    deadline = time.monotonic() + 1.5
    while time.monotonic() < deadline and not client.disconnected:
        client.pump(50)
    print("game disconnected" if client.disconnected else "game still connected", flush=True)
    client.close()


if __name__ == "__main__":
    main()
