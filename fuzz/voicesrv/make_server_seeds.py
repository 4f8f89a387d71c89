#!/usr/bin/env python3
"""Writes seed scripts for the voice server fuzzer into OUTDIR: the
exchanges of the voice server's tests (joins, a second client, text
messages, channel and user state changes, voice targets, tunnelled and
UDP voice under the crypt layer, a resync after aging, closes), in the
fuzzer's step form (see VoiceServerFuzzer.cpp), with message bodies in
protobuf's wire form."""

import os
import struct
import sys

BYTES, FRAME, JOIN, CLOSE, KEY, VOICE, AGAIN, DATAGRAM, AGE = range(9)
VERSION, TUNNEL, AUTH, PING = 0, 1, 2, 3
CHANNEL_REMOVE, CHANNEL_STATE, USER_REMOVE, USER_STATE, BAN_LIST, TEXT = 6, 7, 8, 9, 10, 11
ACL, QUERY_USERS, CRYPT_SETUP, VOICE_TARGET, PERMISSION_QUERY, USER_STATS, REQUEST_BLOB = 13, 14, 15, 19, 20, 22, 23

VOICE_PACKET = bytes([0x80, 0x01, 0x04]) + b"opus"


def varint(v):
    out = b""
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


def f_int(n, v):
    return varint(n << 3) + varint(v)


def f_bytes(n, v):
    if isinstance(v, str):
        v = v.encode()
    return varint(n << 3 | 2) + varint(len(v)) + v


def step(client, op):
    return bytes([client << 4 | op])


def frame(client, kind, body):
    return step(client, FRAME) + bytes([kind]) + struct.pack(">H", len(body)) + body


def join(client, opus=True, token=None):
    out = step(client, JOIN) + bytes([1 if opus else 0, 1 if token else 0])
    if token:
        out += bytes([len(token)]) + token.encode()
    return out


def voice(client, plain, skip=0):
    return step(client, VOICE) + bytes([skip]) + struct.pack(">H", len(plain) - 1) + plain


def raw(client, data):
    return step(client, BYTES) + struct.pack(">H", len(data)) + data


def datagram(client, data):
    return step(client, DATAGRAM) + struct.pack(">H", len(data)) + data


SEEDS = {
    "join": join(0),
    "join-with-token": join(0, token="group"),
    "version-then-ping": frame(0, VERSION, f_int(1, 0x10204) + f_bytes(3, "Linux")) + frame(0, PING, f_int(1, 1)),
    "two-clients-text": join(0) + join(1) + frame(0, TEXT, f_int(2, 2) + f_bytes(5, "hello")),
    "channel-create-and-move": join(0) + frame(0, CHANNEL_STATE, f_int(2, 0) + f_bytes(3, "room") + f_int(8, 1))
        + frame(0, USER_STATE, f_int(1, 1) + f_int(5, 1)),
    "channel-remove": join(0) + frame(0, CHANNEL_REMOVE, f_int(1, 1)),
    "self-mute-and-comment": join(0) + frame(0, USER_STATE, f_int(9, 1) + f_bytes(14, "away")),
    "voice-target-whisper": join(0) + join(1) + frame(0, VOICE_TARGET, f_int(1, 2) + f_bytes(2, f_int(1, 2)))
        + frame(0, TUNNEL, f_bytes(1, bytes([0x82, 0x01, 0x04]) + b"opus")),
    "tunnelled-voice": join(0) + join(1) + frame(0, TUNNEL, f_bytes(1, VOICE_PACKET)),
    "permission-and-stats": join(0) + frame(0, PERMISSION_QUERY, f_int(1, 0)) + frame(0, USER_STATS, f_int(1, 1)),
    "requests": join(0) + frame(0, QUERY_USERS, b"") + frame(0, REQUEST_BLOB, b"") + frame(0, ACL, f_int(1, 0))
        + frame(0, BAN_LIST, b"") + frame(0, PING, f_int(1, 2)),
    "crypt-setup-request": join(0) + frame(0, CRYPT_SETUP, b"") + frame(0, CRYPT_SETUP, f_bytes(2, bytes(16))),
    "udp-voice": join(0) + join(1) + step(0, KEY) + voice(0, VOICE_PACKET) + voice(0, VOICE_PACKET)
        + step(0, AGAIN) + voice(0, bytes([0x20]) + b"ping", skip=0x85),
    "udp-ping": join(0) + step(0, KEY) + voice(0, bytes([0x20, 0x01, 0x02])),
    "server-list-ping": datagram(0, bytes([0, 0, 0, 0]) + bytes(range(1, 9))),
    "resync-after-aging": join(0) + step(0, KEY) + voice(0, VOICE_PACKET) + step(0, AGE) + datagram(0, bytes(20)),
    "user-remove-and-close": join(0) + join(1) + frame(0, USER_REMOVE, f_int(1, 2) + f_bytes(3, "bye")) + step(1, CLOSE) + join(1),
    "split-frame": join(0) + raw(0, bytes([0, PING, 0, 0, 0, 2])) + raw(0, f_int(1, 5)),
}


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, script in SEEDS.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(script)


if __name__ == "__main__":
    main()
