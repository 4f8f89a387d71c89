#!/usr/bin/env python3
"""Writes seed scripts for the ENet fuzzer into OUTDIR: the exchanges of the
ENet tests (a raw client's connect, its acknowledgement and unreliable
packet, the server's reliable and fragmented sends, disconnects from either
side, timeouts, a second and a reconnecting client), in the fuzzer's step
form (see EnetReceiveFuzzer.cpp)."""

import os
import struct
import sys

RAW, CONNECT, TO_PEER, ACK, CLOCK, SERVER, GATE = range(7)
ACKNOWLEDGE, CMD_CONNECT, VERIFY, DISCONNECT, PING, RELIABLE, UNRELIABLE, FRAGMENT, UNSEQUENCED, \
    BANDWIDTH, THROTTLE, UNRELIABLE_FRAGMENT = range(1, 13)
FLAG_ACK = 0x80
IN_WINDOW = 0x10 | 0x20  # channel of the peer, next reliable sequence number


def u16(v):
    return struct.pack(">H", v)


def u32(v):
    return struct.pack(">I", v)


def raw_connect(data=7):
    """The tests' raw client CONNECT datagram, byte for byte."""
    body = u16(0x8FFF) + u16(1) + bytes([CMD_CONNECT | FLAG_ACK, 0xFF]) + u16(1) + u16(0) + bytes([0xFF, 0xFF])
    body += u32(1400) + u32(65536) + u32(2) + u32(0) + u32(0) + u32(5000) + u32(2) + u32(2) + u32(0x1234) + u32(data)
    return bytes([RAW, 0]) + u16(len(body)) + body


def connect(client, channels=2, data=0):
    return bytes([CONNECT, client, 0xFF, 0xFF, 0, channels - 1]) + u32(0xC0FFEE + client) + u32(data)


def to_peer(slot, commands):
    out = bytes([TO_PEER, slot, len(commands) - 1])
    for kind, fields, payload in commands:
        out += bytes([kind]) + fields + payload
    return out


def command_fields(size, ahead=0, channel=0, rest=b""):
    # the command byte's place (which says how far ahead in the channel's
    # reliable window), the channel, the reliable sequence number (set by the
    # fuzzer), then the command's own fields
    head = bytes([ahead, channel]) + u16(0) + rest
    return head + bytes(size - len(head))


def unreliable(payload, sequence=1):
    return (UNRELIABLE | IN_WINDOW, command_fields(8, rest=u16(sequence) + u16(len(payload))), payload)


def reliable(payload):
    return (RELIABLE | FLAG_ACK | IN_WINDOW, command_fields(6, 1, rest=u16(len(payload))), payload)


def fragment(start, count, number, total, offset, payload, kind=FRAGMENT):
    rest = u16(start) + u16(len(payload)) + u32(count) + u32(number) + u32(total) + u32(offset)
    ahead = 1 + number if kind == FRAGMENT else 0
    return (kind | FLAG_ACK | IN_WINDOW, command_fields(24, ahead, rest=rest), payload)


def ping(ahead=1):
    return (PING | FLAG_ACK | IN_WINDOW, command_fields(4, ahead), b"")


def disconnect(data=0):
    return (DISCONNECT | FLAG_ACK | IN_WINDOW, command_fields(8, 1, rest=u32(data)), b"")


def server_send(slot, length, reliable=True, channel=0):
    return bytes([SERVER, slot, 0 if reliable else 1]) + u16(length) + bytes([channel])


def server(slot, action, data=0):
    return bytes([SERVER, slot, action]) + u32(data)


def clock(ticks, seconds=False):
    return bytes([CLOCK, 0x80 if seconds else 0, ticks]) if seconds else bytes([CLOCK, 0, ticks])


SEEDS = {
    "raw-connect-ack-unreliable": raw_connect() + bytes([ACK, 0]) + to_peer(0, [unreliable(b"hello")]),
    "connect-reliable-ping": connect(0) + bytes([ACK, 0]) + to_peer(0, [reliable(b"abc"), ping(2)]) + bytes([ACK, 0]),
    "server-fragments": connect(0) + bytes([ACK, 0]) + server_send(0, 5000) + bytes([ACK, 0]) + server_send(0, 3000, False, 1),
    "client-fragments": connect(1) + bytes([ACK, 1]) + to_peer(0, [
        fragment(1, 2, 0, 1600, 0, b"x" * 800), fragment(1, 2, 1, 1600, 800, b"y" * 800)]),
    "unreliable-fragments": connect(0) + bytes([ACK, 0]) + to_peer(0, [
        fragment(0, 2, 0, 20, 0, b"a" * 10, UNRELIABLE_FRAGMENT), fragment(0, 2, 1, 20, 10, b"b" * 10, UNRELIABLE_FRAGMENT)]),
    "client-disconnects": connect(0) + bytes([ACK, 0]) + to_peer(0, [disconnect(5)]),
    "server-disconnects": connect(0) + bytes([ACK, 0]) + server(0, 3, 9) + bytes([ACK, 0]) + clock(200),
    "disconnect-later": connect(0) + bytes([ACK, 0]) + server_send(0, 100) + server(0, 4) + bytes([ACK, 0]) + bytes([ACK, 0]),
    "reset-and-reconnect": connect(0) + bytes([ACK, 0]) + server(0, 5) + connect(0) + bytes([ACK, 0]),
    "two-clients-timeout": connect(0) + connect(1) + bytes([ACK, 0, ACK, 1]) + server_send(1, 10) + clock(60, True) + clock(60, True),
    "gate-refuses": bytes([GATE]) + connect(2) + bytes([GATE]) + connect(2) + bytes([ACK, 2]),
    "table-full": b"".join(connect(i % 4) for i in range(10)) + b"".join(bytes([ACK, i]) for i in range(4)),
}


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, script in SEEDS.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(script)


if __name__ == "__main__":
    main()
