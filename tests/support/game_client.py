"""A fake game client for end-to-end tests of the game channel and entity sync.

It is admitted over HTTP (/client initConnect with a ticket), connects over
ENet with its connection token, and then speaks the game channel: messages
framed by the one-at-a-time hash of their name, clone packets wrapped in
msgRoute and compressed against the clone dictionary, and decoders of what the
server sends back. Its bit writer and reader are its own, most significant bit
first, so the server's buffer is never checked against itself.

Run it with /usr/bin/python3: it needs Debian's python3-enet and python3-lz4
(the tests decode script payloads with python3-msgpack).
"""

import hashlib
import hmac
import http.client
import json
import math
import struct
import time
import urllib.parse

import enet
import lz4.block

from harness import wait_for_tcp_port
from reassembled_events import LatentReceiver

M32 = 0xFFFFFFFF


def joaat(text):
    """The one-at-a-time hash of the text as written."""
    h = 0
    for byte in text.encode():
        h = (h + byte) & M32
        h = (h + (h << 10)) & M32
        h ^= h >> 6
    h = (h + (h << 3)) & M32
    h ^= h >> 11
    h = (h + (h << 15)) & M32
    return h


def joaat_folded(text):
    """The hash of the text with A to Z folded to lower case."""
    return joaat("".join(c.lower() if "A" <= c <= "Z" else c for c in text))


MSG = {name: joaat(name) for name in (
    "msgRoute", "msgObjectIds", "msgRequestObjectIds", "msgPackedAcks", "msgPackedClones",
    "msgWorldGrid3", "msgStateBag", "msgFrame", "msgNetEvent", "msgNetGameEvent", "msgNetGameEventV2",
    "msgArrayUpdate", "msgRpcNative", "msgReassembledEvent", "msgResStart", "msgResStop")}
CLONES_PREFIX = struct.pack("<I", MSG["msgPackedClones"])
NET_CLONES = joaat_folded("netClones")
NET_ACKS = joaat_folded("netAcks")


class BitWriter:
    def __init__(self, wide_ids=False):
        self.bits = []
        self.wide_ids = wide_ids

    def u(self, width, value):
        """An unsigned field; a 13-bit object id field is 16 bits with the length hack."""
        if width == 13 and self.wide_ids:
            width = 16
        for i in range(width - 1, -1, -1):
            self.bits.append((value >> i) & 1)
        return self

    def data(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, bit in enumerate(self.bits):
            if bit:
                out[i // 8] |= 0x80 >> (i % 8)
        return bytes(out)


class BitReader:
    def __init__(self, data, wide_ids=False):
        self.data = data
        self.pos = 0
        self.wide_ids = wide_ids

    def remaining(self):
        return len(self.data) * 8 - self.pos

    def u(self, width):
        if width == 13 and self.wide_ids:
            width = 16
        if self.remaining() < width:
            self.pos += width
            return None
        value = 0
        for _ in range(width):
            value = (value << 1) | ((self.data[self.pos // 8] >> (7 - self.pos % 8)) & 1)
            self.pos += 1
        return value


class Clones:
    """A netClones body, command by command."""

    def __init__(self, wide_ids=False, type_bits=4):
        """type_bits: the width of a create's entity type (4 for gta5, 5 for rdr3)."""
        self.w = BitWriter(wide_ids)
        self.type_bits = type_bits

    def create(self, uniqifier, object_id, entity_type, data=b"", token=0):
        self.w.u(3, 1).u(16, uniqifier).u(13, object_id).u(32, token).u(self.type_bits, entity_type).u(12, len(data))
        for byte in data:
            self.w.u(8, byte)
        return self

    def sync(self, uniqifier, object_id, data=b""):
        self.w.u(3, 2).u(16, uniqifier).u(13, object_id).u(12, len(data))
        for byte in data:
            self.w.u(8, byte)
        return self

    def remove(self, object_id, uniqifier):
        self.w.u(3, 3).u(13, object_id).u(16, uniqifier)
        return self

    def timestamp(self, value):
        self.w.u(3, 5).u(32, value)
        return self

    def takeover(self, target_net_id, object_id):
        self.w.u(3, 4).u(16, target_net_id).u(13, object_id)
        return self

    def frame_index(self, value):
        self.w.u(3, 6).u(32, value)
        return self

    def body(self):
        return self.w.data()


def _packed_frame(packet, wide_ids):
    """The frame word and a reader over the LZ4 body of a msgPackedAcks or msgPackedClones frame."""
    frame_word, = struct.unpack_from("<Q", packet, 4)
    body = lz4.block.decompress(packet[12:], uncompressed_size=16384)
    return frame_word, BitReader(body, wide_ids)


def decode_packed(packet, wide_ids=False):
    """(frame word, commands) of a msgPackedAcks or msgPackedClones frame."""
    frame_word, r = _packed_frame(packet, wide_ids)
    commands = []
    while r.remaining() >= 3:
        kind = r.u(3)
        if kind == 7:
            break
        if kind in (1, 2, 3):
            commands.append((kind, r.u(13), r.u(16)))
        elif kind == 5:
            commands.append((kind, r.u(32)))
        else:
            commands.append((kind,))
            break
    return frame_word, commands


SECTOR_XY = 0.013186814
SECTOR_Z = 0.016849818


def sector_fields(x, y, z):
    """The sector node's three fields and the sector position node's three offsets of a world position."""
    sx = int(math.floor(x / 54.0)) + 512
    sy = int(math.floor(y / 54.0)) + 512
    sz = int(math.floor((z + 1700.0) / 69.0))
    return (sx, sy, sz, round((x - (sx - 512) * 54.0) / SECTOR_XY), round((y - (sy - 512) * 54.0) / SECTOR_XY),
            round((z + 1700.0 - sz * 69.0) / SECTOR_Z))


def _sector_nodes(w, position, player):
    sx, sy, sz, ox, oy, oz = sector_fields(*position)
    w.u(1, 1).u(13, 26).u(10, sx).u(10, sy).u(6, sz)
    if player:
        # The leading 0: no reference entity.
        w.u(1, 1).u(13, 37).u(1, 0).u(12, ox).u(12, oy).u(12, oz)
    else:
        w.u(1, 1).u(13, 36).u(12, ox).u(12, oy).u(12, oz)


def player_position_body(x, y, z=0.0, wide_ids=False):
    """A player sync body that sets only the position: the groups before it are absent."""
    w = BitWriter(wide_ids)
    # Script flag, the game state group, then the position group with its three leaves before the sector.
    w.u(1, 0).u(1, 0).u(1, 1).u(1, 0).u(1, 0).u(1, 0)
    _sector_nodes(w, (x, y, z), True)
    return w.data()


def player_seat_body(vehicle_id, seat):
    """A player sync body that sets only the ped game state: the player sits in that seat of the vehicle
    of that object id, with no weapon in hand. For 13-bit ids, read at a build below 2060."""
    w = BitWriter()
    # Script flag; into the state groups and the ped game state group: three absent leaves before it.
    w.u(1, 0).u(1, 1).u(1, 1).u(1, 1).u(1, 0).u(1, 0).u(1, 0)
    node = BitWriter()
    # Six skipped bits, three dropped; no weapon; five skipped, no flag, two empty lists.
    node.u(6, 0).u(1, 0).u(2, 0).u(1, 0).u(5, 0).u(1, 0).u(4, 0).u(2, 0)
    # In a vehicle, in a seat.
    node.u(1, 1).u(13, vehicle_id).u(1, 1).u(5, seat)
    # No flag, not handcuffed, no flashlight or action mode, no flag, two skipped bits.
    node.u(1, 0).u(1, 0).u(1, 0).u(1, 0).u(1, 0).u(2, 0)
    w.u(1, 1).u(13, len(node.bits))
    w.bits.extend(node.bits)
    # The component reservation leaf, the player game state group, the health, movement group, appearance
    # and four player leaves are absent, and so is the position group.
    for _ in range(10):
        w.u(1, 0)
    return w.data()


def vehicle_position_body(x, y, z=0.0, script_state=False, wide_ids=False):
    """An automobile sync body that sets the position and, if asked, the script-gated script game state."""
    w = BitWriter(wide_ids)
    if script_state:
        # Script flag 1; into the state groups: no game state, the script group with its first leaf only,
        # then none of the six state leaves after it.
        w.u(1, 1).u(1, 1).u(1, 1).u(1, 0).u(1, 1).u(1, 1).u(13, 3).u(3, 0).u(1, 0).u(1, 0).u(1, 0)
        for _ in range(6):
            w.u(1, 0)
    else:
        w.u(1, 0).u(1, 0)
    w.u(1, 1)
    _sector_nodes(w, (x, y, z), False)
    return w.data()


def decode_clones(packet, wide_ids=False, type_bits=4):
    """(frame word, commands) of a msgPackedClones frame, each command a dict with its fields; a create's
    type is type_bits wide."""
    frame_word, r = _packed_frame(packet, wide_ids)
    commands = []
    while r.remaining() >= 3:
        kind = r.u(3)
        if kind == 7:
            break
        if kind in (1, 2):
            c = {"kind": kind, "id": r.u(13), "owner": r.u(16)}
            if kind == 1:
                c["type"] = r.u(type_bits)
                c["token"] = r.u(32)
            c["uniqifier"] = r.u(16)
            c["base"] = r.u(32) << 32
            c["base"] |= r.u(32)
            c["stamp"] = r.u(32)
            length = r.u(12)
            c["data"] = bytes(r.u(8) for _ in range(length))
        elif kind == 3:
            c = {"kind": kind, "remove_bit": r.u(1), "id": r.u(13), "uniqifier": r.u(16)}
        elif kind == 5:
            c = {"kind": kind, "time": r.u(32)}
            c["time"] |= r.u(32) << 32
        else:
            commands.append({"kind": kind})
            break
        commands.append(c)
    return frame_word, commands


def decode_object_ids(packet):
    """The ids of a msgObjectIds and its runs."""
    count, = struct.unpack_from("<H", packet, 4)
    runs = [struct.unpack_from("<HH", packet, 6 + 4 * i) for i in range(count)]
    ids = []
    last = -1
    for skip, extra in runs:
        first = last + skip + 2
        ids.extend(range(first, first + extra + 1))
        last = first + extra
    return ids, runs


def decode_state_bag(packet):
    """The bytes after the type of a msgStateBag."""
    return packet[4:]


def decode_world_grid(packet):
    """The bytes after the type of a msgWorldGrid3."""
    return packet[4:]


def decode_net_event(packet):
    """(name, packed arguments) of a msgNetEvent."""
    size, = struct.unpack_from("<H", packet, 6)
    return packet[8:8 + size - 1].decode(), packet[8 + size:]


def ticket(secret, guid, name):
    return hmac.new(secret.encode(), (guid + "\n" + name).encode(), hashlib.sha256).hexdigest()


def initconnect(http_port, secret, guid, name, source=None, host="127.0.0.1"):
    """The documents the server answers a player's initConnect with, the
    request sent to host from the source address when one is given (a
    player of an address of its own on the loopback)."""
    body = urllib.parse.urlencode({"method": "initConnect", "guid": guid, "name": name,
                                   "ticket": ticket(secret, guid, name)})
    connection = http.client.HTTPConnection(host, http_port, timeout=20,
                                            source_address=(source, 0) if source else None)
    try:
        connection.request("POST", "/client", body, {"Content-Type": "application/x-www-form-urlencoded"})
        return [json.loads(line) for line in connection.getresponse().read().decode().split("\r\n") if line]
    finally:
        connection.close()


class GameClient:
    def __init__(self, http_port, udp_port, secret, guid, name, dictionary, wide_ids=False, source=None):
        """`source` is the loopback address the player's initConnect comes
        from, which its ip: identifier names (127.0.0.1 when none is given)."""
        self.http_port = http_port
        self.source = source
        self.udp_port = udp_port
        self.secret = secret
        self.guid = guid
        self.name = name
        self.dictionary = dictionary
        self.wide_ids = wide_ids
        self.received = []
        self.net_id = None
        self.slot = None
        self.connect_reply = None
        self.host = None
        self.peer = None
        self.disconnected = False
        self.latent = LatentReceiver()
        # The newest clone frame heard of: its index, the fragment counters
        # that came and the final one's, if it came.
        self.clone_frame = None
        self.clone_fragments = set()
        self.clone_final = None

    def admit(self, timeout=20.0):
        # The server's TCP endpoint listens a moment after its configuration
        # and resources have started, which is when tests usually join.
        if not wait_for_tcp_port(self.http_port, timeout):
            raise RuntimeError("nothing listens on 127.0.0.1:%d" % self.http_port)
        documents = initconnect(self.http_port, self.secret, self.guid, self.name, self.source)
        final = documents[-1]
        if "token" not in final:
            raise RuntimeError("not admitted: %r" % documents)
        return final["token"]

    def connect(self, timeout=20.0, token=None, packet=None):
        """Joins the game channel; with a token, one admit() already gave, and
        with a packet, that connect packet in place of the one this client
        writes. The server's answer is kept in connect_reply."""
        token = token or self.admit(timeout)
        self.host = enet.Host(None, 1, 2, 0, 0)
        self.peer = self.host.connect(enet.Address(b"127.0.0.1", self.udp_port), 2, joaat_folded(token))
        deadline = time.monotonic() + timeout
        connected = False
        while time.monotonic() < deadline and not connected:
            event = self.host.service(50)
            connected = event.type == enet.EVENT_TYPE_CONNECT
        if not connected:
            raise RuntimeError("no ENet connection")
        # ENet drops unreliable packets by chance once round trips grow, as
        # they do on a busy machine; a test's one unreliable clone message
        # (a spawn) must not vanish that way, so this peer's throttle never
        # falls.
        self.peer.packetThrottleDeceleration = 0
        form = urllib.parse.urlencode({"token": token, "guid": self.guid}).encode()
        self.send_raw(packet or struct.pack("<I", 1) + form)
        reply = self.wait_for(lambda p: p[:4] == struct.pack("<I", 1), timeout)
        if reply is None:
            raise RuntimeError("no connect reply")
        self.connect_reply = reply
        fields = reply[4:].decode().split()
        self.net_id = int(fields[0])
        self.slot = int(fields[3])
        return self

    def close(self):
        if self.peer is not None:
            self.peer.disconnect_now(0)
            self.host.flush()
            self.peer = None

    def send_raw(self, data, channel=0, reliable=True, copies=1):
        """The packet `copies` times in one flush, so the server takes them in together."""
        for _ in range(copies):
            self.peer.send(channel, enet.Packet(data, enet.PACKET_FLAG_RELIABLE if reliable else 0))
        self.host.flush()

    def send(self, name, body=b"", copies=1):
        self.send_raw(struct.pack("<I", joaat(name)) + body, channel=1, copies=copies)

    def route(self, message_type, body):
        """A clone message inside msgRoute, compressed against the dictionary."""
        compressed = lz4.block.compress(body, store_size=False, dict=self.dictionary)
        payload = struct.pack("<I", message_type) + compressed
        self.send_raw(struct.pack("<IHH", MSG["msgRoute"], 0, len(payload)) + payload, channel=1, reliable=False)

    def send_clones(self, clones):
        self.route(NET_CLONES, clones.body())

    def send_acks(self, body):
        self.route(NET_ACKS, body)

    def pump(self, ms=10):
        event = self.host.service(ms)
        while event.type != enet.EVENT_TYPE_NONE:
            if event.type == enet.EVENT_TYPE_RECEIVE:
                packet = bytes(event.packet.data)
                if packet[:4] == CLONES_PREFIX:
                    self.report_lost_clone_frames(packet)
                self.received.append(packet)
            elif event.type == enet.EVENT_TYPE_DISCONNECT:
                self.disconnected = True
            event = self.host.service(0)

    def report_lost_clone_frames(self, packet):
        """Tells the server, as a game client does, which clone frames did not
        come whole. The server sends every client one frame per pass, so frame
        indices go up by one; a frame is cut into fragments counted from 1, the
        last marked final. Frames are unreliable ENet packets on channel 1, and
        not all of them come: the server's ENet puts a datagram's reliable
        commands before its unreliable ones, and this client's ENet discards an
        unreliable packet older than a reliable one it has already delivered
        on the channel. On a busy machine a frame and the reliable message
        queued right after it (a player's grid block) share a datagram, and the
        frame is lost; ENet's throttle drops some too. Without automatic resend
        only a gameStateNAck of the missing range brings back the creations and
        removals they held."""
        word, = struct.unpack_from("<Q", packet, 4)
        frame, counter, final = word >> 8, (word & 0xFF) >> 1, word & 1
        if self.clone_frame is not None and frame < self.clone_frame:
            return
        if self.clone_frame is not None and frame > self.clone_frame:
            whole = (self.clone_final is not None
                     and self.clone_fragments == set(range(1, self.clone_final + 1)))
            first = self.clone_frame + (1 if whole else 0)
            if first < frame:
                self.send("gameStateNAck", struct.pack("<BQQQ", 1, frame, first, frame - 1))
        if frame != self.clone_frame:
            self.clone_frame, self.clone_fragments, self.clone_final = frame, set(), None
        self.clone_fragments.add(counter)
        if final:
            self.clone_final = counter

    def wait_for(self, condition, timeout=20.0):
        """The first received packet (oldest first) that meets the condition, taken out."""
        deadline = time.monotonic() + timeout
        while True:
            for i, packet in enumerate(self.received):
                if condition(packet):
                    return self.received.pop(i)
            if time.monotonic() >= deadline:
                return None
            self.pump(20)

    def wait_for_clone_frame(self, timeout=20.0):
        """Whether a clone frame came before the time ran out (the packet stays
        in received)."""
        deadline = time.monotonic() + timeout
        while self.clone_frame is None and time.monotonic() < deadline:
            self.pump(20)
        return self.clone_frame is not None

    def wait_for_disconnect(self, timeout=20.0):
        """Whether the server ended the connection before the time ran out."""
        deadline = time.monotonic() + timeout
        while not self.disconnected and time.monotonic() < deadline:
            self.pump(20)
        return self.disconnected

    def wait_for_message(self, name, timeout=20.0):
        prefix = struct.pack("<I", MSG[name])
        return self.wait_for(lambda p: p[:4] == prefix, timeout)

    def take_all(self, name, settle=0.3):
        """Every packet of the message received within the settle time."""
        prefix = struct.pack("<I", MSG[name])
        deadline = time.monotonic() + settle
        while time.monotonic() < deadline:
            self.pump(20)
        taken = [p for p in self.received if p[:4] == prefix]
        self.received = [p for p in self.received if p[:4] != prefix]
        return taken

    def latent_event(self, timeout=20.0):
        """(name, payload) of the next whole latent client event. Its fragments are acknowledged as they
        come: the server sends each one again until it is."""
        prefix = struct.pack("<I", MSG["msgReassembledEvent"])
        deadline = time.monotonic() + timeout
        while True:
            fragment = next((i for i, packet in enumerate(self.received) if packet[:4] == prefix), None)
            if fragment is not None:
                ack, event = self.latent.take(self.received.pop(fragment)[4:])
                if ack is not None:
                    self.send("msgReassembledEvent", ack)
                if event is not None:
                    return event
            elif time.monotonic() >= deadline:
                return None
            else:
                self.pump(20)

    def acks(self, timeout=20.0):
        packet = self.wait_for_message("msgPackedAcks", timeout)
        return None if packet is None else decode_packed(packet, self.wide_ids)

    def object_ids(self, timeout=20.0):
        packet = self.wait_for_message("msgObjectIds", timeout)
        return None if packet is None else decode_object_ids(packet)

