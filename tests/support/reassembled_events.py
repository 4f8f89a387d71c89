"""The game channel's fragmented events (msgReassembledEvent), as a client
speaks them: fragment packets and acknowledgements, and a receiver that
acknowledges every data fragment it is sent (repeats too, so the server stops
sending again) and joins each event once all its fragments are in.

A fragment packet is a 108-bit header (event id low and high words, index,
count, data length), most significant bit first, then the data, padded to
whole bytes; one with no data acknowledges the fragment its header names. A
joined event is a 16-bit big-endian name length, the name and the payload.
"""


def fragment_packet(event_id, index, count, data=b""):
    """One fragment packet; without data, the acknowledgement of that fragment."""
    header = ((event_id & 0xFFFFFFFF) << 76 | (event_id >> 32) << 44 | index << 27 | count << 10 | len(data))
    bits = 108 + 8 * len(data)
    value = header << (8 * len(data)) | int.from_bytes(data, "big")
    size = (bits + 7) // 8
    return (value << (size * 8 - bits)).to_bytes(size, "big")


def read_fragment(packet):
    """(event id, index, count, data) of a fragment packet."""
    size = len(packet) * 8
    value = int.from_bytes(packet, "big")
    header = value >> (size - 108)
    length = header & 0x3FF
    count = (header >> 10) & 0x1FFFF
    index = (header >> 27) & 0x1FFFF
    event_id = (header >> 76) | ((header >> 44) & 0xFFFFFFFF) << 32
    data = ((value >> (size - 108 - 8 * length)) & ((1 << (8 * length)) - 1)).to_bytes(length, "big")
    return event_id, index, count, data


def decode_event(joined):
    """(name, payload) of a joined event; the name is cut at its first zero byte."""
    length = int.from_bytes(joined[:2], "big")
    return joined[2:2 + length].split(b"\0")[0].decode(), joined[2 + length:]


class LatentReceiver:
    """The receiving side of one peer: fragments go in, acknowledgements and whole events come out."""

    def __init__(self):
        self.partial = {}  # event id -> (fragment count, {index: data})
        self.done = set()

    def take(self, packet):
        """(the acknowledgement to send back or None, the (name, payload) of the event this fragment
        completed or None). A packet too short for the header and an acknowledgement are ignored."""
        if len(packet) < 14:
            return None, None
        event_id, index, count, data = read_fragment(packet)
        if not data:
            return None, None
        ack = fragment_packet(event_id, index, count)
        if event_id in self.done:
            return ack, None
        known_count, pieces = self.partial.setdefault(event_id, (count, {}))
        if index < known_count:
            pieces.setdefault(index, data)
        if len(pieces) < known_count:
            return ack, None
        del self.partial[event_id]
        self.done.add(event_id)
        return ack, decode_event(b"".join(pieces[i] for i in range(known_count)))
